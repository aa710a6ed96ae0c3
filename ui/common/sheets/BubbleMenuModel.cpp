/*
 * Hashes the same three fields that equality compares, so equal entries hash alike.
 */
#include "sheets/BubbleMenuModel.h"

namespace lumo {

size_t qHash(const BubbleMenuModel& model, size_t seed) noexcept {
    return qHashMulti(seed, model.title, static_cast<int>(model.actionType), model.eventName);
}

}  // namespace lumo
