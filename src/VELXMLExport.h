/// \file
/// The former name of VELXMLApi.h, kept so that code that includes it still builds.
#pragma once

#include "VELXMLApi.h"
