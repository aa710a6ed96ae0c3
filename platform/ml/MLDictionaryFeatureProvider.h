#pragma once

#include "ml/MLFeatureProvider.h"

#include <map>

namespace lumo {

// A feature provider over a fixed map of names to values.
class MLDictionaryFeatureProvider final : public MLFeatureProvider {
public:
    MLDictionaryFeatureProvider() = default;
    explicit MLDictionaryFeatureProvider(std::map<std::string, MLFeatureValue> values);

    std::set<std::string> featureNames() const override;
    std::optional<MLFeatureValue> featureValueForName(const std::string& name) const override;

private:
    std::map<std::string, MLFeatureValue> m_values;
};

}  // namespace lumo
