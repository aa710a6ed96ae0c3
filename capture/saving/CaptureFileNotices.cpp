#include "saving/CaptureFileNotices.h"

namespace lumo {

CaptureFileNotices& CaptureFileNotices::shared() {
    // Never destroyed: files may be saved on worker threads during the process's exit.
    static CaptureFileNotices* notices = new CaptureFileNotices;
    return *notices;
}

}  // namespace lumo
