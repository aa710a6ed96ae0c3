#pragma once

#include "ml/MLFeatureProvider.h"

#include <memory>

namespace lumo {

// The depth model's result: the float image "depth" (relative inverse depth,
// nearer is larger, mapped onto 0 to 1 per image) at the model's own size;
// callers scale it to the photo.
class DepthAnythingV2SmallF16Output final : public MLFeatureProvider {
public:
    static constexpr const char* kDepthFeature = "depth";

    // A result holding only `depth` (a CV_32FC1 image).
    explicit DepthAnythingV2SmallF16Output(cv::Mat depth);
    // The features a model gave back.
    explicit DepthAnythingV2SmallF16Output(std::shared_ptr<MLFeatureProvider> provider);

    const std::shared_ptr<MLFeatureProvider>& provider() const { return m_provider; }
    // The "depth" image; an empty one when the provider has none (a model's
    // prediction never returns such an output: it fails instead).
    cv::Mat depth() const;

    std::set<std::string> featureNames() const override;
    std::optional<MLFeatureValue> featureValueForName(const std::string& name) const override;

private:
    std::shared_ptr<MLFeatureProvider> m_provider;
};

}  // namespace lumo
