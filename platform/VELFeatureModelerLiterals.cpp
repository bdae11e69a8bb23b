// Literal values of the feature modeler: the conversion of a value to a literal's kind and the
// value a new literal starts with.
#include "VELFeatureModelerLiterals.h"

#include <cmath>
#include <limits>
#include <type_traits>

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

// The number that in holds, as a Number (int or double): a double cut towards an int
// saturates, a text is read as "%d" or "%le" read it. False for an empty holder, a reference or
// a text that is not a number.
template <class Number>
bool ReadNumber(const VELDrxValue& in, Number& number) {
    switch (in.GetKind()) {
        case tk_integer:
        case tk_long:
            number = static_cast<Number>(in.GetInteger());
            return true;
        case tk_double:
        case tk_float:
            if constexpr (std::is_same_v<Number, int>) {
                number = SaturatedInteger(in.GetDouble());
            } else {
                number = in.GetDouble();
            }
            return true;
        case tk_boolean:
            number = static_cast<Number>(in.GetBoolean());
            return true;
        case tk_octet:
            number = static_cast<Number>(in.GetOctet());
            return true;
        case tk_string:
            return in.GetString().ConvertToNum(&number) != 0;
        default:
            return false;
    }
}

}  // namespace

long VELConvertLiteralValue(TCKind kind, const VELDrxValue& in, VELDrxValue& out) {
    const TCKind from = in.GetKind();
    switch (FamilyOf(kind)) {
        case LiteralFamily::Integer: {
            int number = 0;
            if (!ReadNumber(in, number)) return E_INVALIDARG;
            out.SetInteger(number);
            return S_OK;
        }
        case LiteralFamily::Double: {
            double number = 0.0;
            if (!ReadNumber(in, number)) return E_INVALIDARG;
            out.SetDouble(number);
            return S_OK;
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
