/*
 * Builds the entry's own conversion errors, each one stamped with kDomain.
 */
#include "conversion/TranscodingError.h"

namespace lumo {

TranscodingError TranscodingError::make(ErrorKind kind, int64_t code, std::string description) {
    return TranscodingError(Error{kind, kDomain, code, std::move(description)});
}

}  // namespace lumo
