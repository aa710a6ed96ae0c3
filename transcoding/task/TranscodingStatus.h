#pragma once
#include <QString>

namespace lumo {

// Where one conversion task stands. The batch moves a task from `none` to
// `transcoding` and then to `success` or `failed`; `notSupported` and `ready`
// are declared for the screens and set by nothing.
enum class TranscodingStatus { none, notSupported, ready, transcoding, failed, success };

namespace transcodingStatus {
// The case's name, as QML sees it.
QString name(TranscodingStatus status);
}  // namespace transcodingStatus

}  // namespace lumo
