/*
 * Maps a box's type code to a function that makes an empty box of the matching class, and to a
 * severity for parse failures. The table is built from the box classes themselves: entry pairs
 * each class's kType with its own makeBox instance, so a code and its class cannot drift apart.
 * HeifBoxRegistry::find scans that table and hands back a pointer into it.
 */
#include "heif/HeifBoxRegistry.h"

#include "heifprops/HeifClapBox.h"
#include "heifprops/HeifCminBox.h"
#include "heifprops/HeifCmexBox.h"
#include "heifprops/HeifColrBox.h"
#include "heif/HeifFtypBox.h"
#include "heifitems/HeifGrplBox.h"
#include "heif/HeifHdlrBox.h"
#include "heifprops/HeifHvcCBox.h"
#include "heifitems/HeifIinfBox.h"
#include "heifitems/HeifIlocBox.h"
#include "heifprops/HeifImirBox.h"
#include "heifitems/HeifInfeBox.h"
#include "heifprops/HeifIpcoBox.h"
#include "heifprops/HeifIpmaBox.h"
#include "heifprops/HeifIprpBox.h"
#include "heifitems/HeifIrefBox.h"
#include "heifprops/HeifIrotBox.h"
#include "heifprops/HeifIspeBox.h"
#include "heif/HeifMdatBox.h"
#include "heif/HeifMetaBox.h"
#include "heifitems/HeifPitmBox.h"
#include "heifprops/HeifPixiBox.h"
#include "heifitems/HeifSterBox.h"

#include <array>

namespace lumo {

namespace {

// Each instance has the same signature whatever Box is, so its address fits the plain function
// pointer in Entry. Box must derive from HeifBox and have a default constructor.
template <typename Box>
std::unique_ptr<HeifBox> makeBox() {
    return std::make_unique<Box>();
}

// severity has no default, so a new table row has to say what damage to its box means.
template <typename Box>
constexpr HeifBoxRegistry::Entry entry(HeifBoxRegistry::Severity severity) {
    return HeifBoxRegistry::Entry{Box::kType, &makeBox<Box>, severity};
}

using Severity = HeifBoxRegistry::Severity;

// Structure the items cannot be found without is fatal when damaged; what
// only describes an item is kept raw.
const std::array kEntries = {
    entry<HeifFtypBox>(Severity::Fatal),    entry<HeifMetaBox>(Severity::Fatal),
    entry<HeifHdlrBox>(Severity::Fatal),    entry<HeifPitmBox>(Severity::Fatal),
    entry<HeifIlocBox>(Severity::Fatal),    entry<HeifIinfBox>(Severity::Fatal),
    entry<HeifInfeBox>(Severity::Fatal),    entry<HeifIprpBox>(Severity::Fatal),
    entry<HeifIpcoBox>(Severity::Fatal),    entry<HeifIpmaBox>(Severity::Fatal),
    entry<HeifHvcCBox>(Severity::Fatal),    entry<HeifIspeBox>(Severity::Fatal),
    entry<HeifMdatBox>(Severity::Fatal),    entry<HeifIrefBox>(Severity::KeepRaw),
    entry<HeifPixiBox>(Severity::KeepRaw),  entry<HeifColrBox>(Severity::KeepRaw),
    entry<HeifClapBox>(Severity::KeepRaw),  entry<HeifIrotBox>(Severity::KeepRaw),
    entry<HeifImirBox>(Severity::KeepRaw),  entry<HeifCminBox>(Severity::KeepRaw),
    entry<HeifCmexBox>(Severity::KeepRaw),  entry<HeifGrplBox>(Severity::KeepRaw),
    entry<HeifSterBox>(Severity::KeepRaw),
};

}  // namespace

const HeifBoxRegistry::Entry* HeifBoxRegistry::find(uint32_t type) {
    // The first match wins, so a type listed twice would leave its second row unused. The result
    // points into static storage: callers may keep it and must not delete it.
    for (const Entry& candidate : kEntries)
        if (candidate.type == type)
            return &candidate;
    return nullptr;
}

}  // namespace lumo
