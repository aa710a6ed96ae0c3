#pragma once

#include <memory>

namespace lumo {

class SpatialPlayView;

// How the playback reader reaches the render view it draws into. The engine
// facade adopts it and answers with the view it holds weakly.
class VideoReadDelegate {
public:
    virtual ~VideoReadDelegate() = default;

    // The view frames go to; null when there is none (the screen let it go).
    virtual std::shared_ptr<SpatialPlayView> spatialPlayView() = 0;
};

}  // namespace lumo
