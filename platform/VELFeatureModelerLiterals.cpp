// Literal values of the feature modeler: the conversion of a value to a literal's kind and the
// value a new literal starts with.
#include "VELFeatureModelerLiterals.h"

#include <cmath>
#include <limits>

namespace {

enum class LiteralFamily { Integer, Double, String, None };

LiteralFamily FamilyOf(TCKind kind) {
    switch (kind) {
        case tk_integer:
        case tk_long:
            return LiteralFamily::Integer;
        case tk_double:
        case tk_float:
            return LiteralFamily::Double;
        case tk_string:
            return LiteralFamily::String;
        default:
            return LiteralFamily::None;
    }
}

// Cuts towards zero and saturates, so that no double gives undefined behaviour.
int SaturatedInteger(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

}  // namespace

long VELConvertLiteralValue(TCKind kind, const VELDrxValue& in, VELDrxValue& out) {
    const TCKind from = in.GetKind();
    switch (FamilyOf(kind)) {
        case LiteralFamily::Integer:
            switch (from) {
                case tk_integer:
                case tk_long:
                    out.SetInteger(in.GetInteger());
                    return S_OK;
                case tk_double:
                case tk_float:
                    out.SetInteger(SaturatedInteger(in.GetDouble()));
                    return S_OK;
                case tk_boolean:
                    out.SetInteger(in.GetBoolean());
                    return S_OK;
                case tk_octet:
                    out.SetInteger(in.GetOctet());
                    return S_OK;
                case tk_string: {
                    int number = 0;
                    if (!in.GetString().ConvertToNum(&number, "%d")) return E_INVALIDARG;
                    out.SetInteger(number);
                    return S_OK;
                }
                default:
                    return E_INVALIDARG;
            }
        case LiteralFamily::Double:
            switch (from) {
                case tk_integer:
                case tk_long:
                    out.SetDouble(in.GetInteger());
                    return S_OK;
                case tk_double:
                case tk_float:
                    out.SetDouble(in.GetDouble());
                    return S_OK;
                case tk_boolean:
                    out.SetDouble(in.GetBoolean());
                    return S_OK;
                case tk_octet:
                    out.SetDouble(in.GetOctet());
                    return S_OK;
                case tk_string: {
                    double number = 0.0;
                    if (!in.GetString().ConvertToNum(&number, "%le")) return E_INVALIDARG;
                    out.SetDouble(number);
                    return S_OK;
                }
                default:
                    return E_INVALIDARG;
            }
        case LiteralFamily::String: {
            VELUnicodeString text;
            switch (from) {
                case tk_string:
                    out.SetString(in.GetString());
                    return S_OK;
                case tk_integer:
                case tk_long:
                    text.BuildFromNum(in.GetInteger(), "%d");
                    break;
                case tk_double:
                case tk_float:
                    text.BuildFromNum(in.GetDouble(), "%.14e");
                    break;
                case tk_boolean:
                    text.BuildFromNum(static_cast<int>(in.GetBoolean()), "%d");
                    break;
                case tk_octet:
                    text.BuildFromNum(static_cast<int>(in.GetOctet()), "%d");
                    break;
                default:
                    return E_INVALIDARG;
            }
            out.SetString(text);
            return S_OK;
        }
        case LiteralFamily::None:
            break;
    }
    return E_INVALIDARG;
}

VELDrxValue VELZeroOfLiteralKind(TCKind kind) {
    VELDrxValue value;
    switch (FamilyOf(kind)) {
        case LiteralFamily::Integer:
            value.SetInteger(0);
            break;
        case LiteralFamily::Double:
            value.SetDouble(0.0);
            break;
        case LiteralFamily::String:
            value.SetString(VELUnicodeString());
            break;
        case LiteralFamily::None:
            break;
    }
    return value;
}
