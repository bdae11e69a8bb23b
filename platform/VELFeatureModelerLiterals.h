// Internal to the feature modeler: the conversion rules of literal values.
#pragma once

#include "VELFeatureModelerValues.h"

// The value converted to a literal of kind; E_INVALIDARG for an empty holder, a reference,
// or a text that is not a number for a number literal.
long VELConvertLiteralValue(TCKind kind, const VELDrxValue& in, VELDrxValue& out);

// The value a new literal of kind holds: 0, 0.0 or the empty text; empty for another kind.
VELDrxValue VELZeroOfLiteralKind(TCKind kind);
