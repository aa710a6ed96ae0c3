/*
 * Gives the depth model's result one form, whether it comes from a ready depth image or from a
 * provider. Both constructors end in m_provider, and the feature queries are passed on to it.
 */
#include "model/DepthAnythingV2SmallF16Output.h"

#include "ml/MLDictionaryFeatureProvider.h"

namespace lumo {

DepthAnythingV2SmallF16Output::DepthAnythingV2SmallF16Output(cv::Mat depth)
    : m_provider(std::make_shared<MLDictionaryFeatureProvider>(
          std::map<std::string, MLFeatureValue>{{kDepthFeature, MLFeatureValue::withFloatImage(std::move(depth))}})) {}

// A null provider becomes an empty one, because the methods below use m_provider without a null
// check.
DepthAnythingV2SmallF16Output::DepthAnythingV2SmallF16Output(std::shared_ptr<MLFeatureProvider> provider)
    : m_provider(provider ? std::move(provider) : std::make_shared<MLDictionaryFeatureProvider>()) {}

// The type is checked before the value is read, so a "depth" feature of another type also gives an
// empty image.
cv::Mat DepthAnythingV2SmallF16Output::depth() const {
    const std::optional<MLFeatureValue> value = m_provider->featureValueForName(kDepthFeature);
    if (!value || value->type() != MLFeatureValue::Type::FloatImage)
        return {};
    return value->floatImageValue();
}

std::set<std::string> DepthAnythingV2SmallF16Output::featureNames() const {
    return m_provider->featureNames();
}

std::optional<MLFeatureValue> DepthAnythingV2SmallF16Output::featureValueForName(const std::string& name) const {
    return m_provider->featureValueForName(name);
}

}  // namespace lumo
