#include "player/AVPlayerPlaybackControlHandler.h"
