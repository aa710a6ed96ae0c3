#pragma once

#include "ml/MLFeatureValue.h"

#include <optional>
#include <set>
#include <string>

namespace lumo {

// Something that hands a model its features by name, or holds what a model
// gave back.
class MLFeatureProvider {
public:
    virtual ~MLFeatureProvider() = default;
    virtual std::set<std::string> featureNames() const = 0;
    // Nothing for a name the provider does not have.
    virtual std::optional<MLFeatureValue> featureValueForName(const std::string& name) const = 0;
};

}  // namespace lumo
