/*
 * Answers feature lookups from a map given at construction, returning copies of the values; an
 * unknown name gives nullopt, which callers must tell from a value of type Unset.
 */
#include "ml/MLDictionaryFeatureProvider.h"

namespace lumo {

MLDictionaryFeatureProvider::MLDictionaryFeatureProvider(std::map<std::string, MLFeatureValue> values)
    : m_values(std::move(values)) {}

std::set<std::string> MLDictionaryFeatureProvider::featureNames() const {
    std::set<std::string> names;
    for (const auto& [name, value] : m_values)
        names.insert(name);
    return names;
}

std::optional<MLFeatureValue> MLDictionaryFeatureProvider::featureValueForName(const std::string& name) const {
    const auto found = m_values.find(name);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

}  // namespace lumo
