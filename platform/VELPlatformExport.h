/// \file
/// The former name of VELPlatformApi.h, kept so that code that includes it still builds.
#pragma once

#include "VELPlatformApi.h"
