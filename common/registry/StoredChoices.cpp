/*
 * Reads stored settings as small typed choices. The default serves twice: as text when the name
 * isn't stored, and as the result when the stored text doesn't fit.
 */
#include "StoredChoices.h"

#include "Registry.h"

namespace stored {

int StageMode(const std::string& name, int defaultMode)
{
    auto value = registry::ParseSettingInt(registry::GetSettingValue(name, std::to_string(defaultMode)));
    // " 2 " gives 2 and "3" the default, which itself isn't checked against the range.
    if (!value || *value < 0 || *value > 2)
        return defaultMode;
    return static_cast<int>(*value);
}

bool CheckState(const std::string& name, bool defaultChecked)
{
    auto value = registry::ParseSettingInt(registry::GetSettingValue(name, defaultChecked ? "1" : "0"));
    if (!value || (*value != 0 && *value != 1))
        return defaultChecked;
    return *value == 1;
}

bool Boolean(const std::string& name, bool defaultValue)
{
    auto value = registry::ParseSettingBool(registry::GetSettingValue(name, defaultValue ? "True" : "False"));
    return value.value_or(defaultValue);
}

} // namespace stored
