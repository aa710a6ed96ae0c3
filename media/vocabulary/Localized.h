#pragma once

#include <QString>

namespace lumo {

// The translation of `key` in the application's main string table, or the
// key itself when the table has none.
QString localized(const char* key);
// The same for a text that counts: "%n" in the translation becomes `n`.
QString localized(const char* key, int n);

}  // namespace lumo
