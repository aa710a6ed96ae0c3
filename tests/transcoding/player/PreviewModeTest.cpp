// The preview modes: their cycle, what each asks the engine for, and what
// the mode button shows.

#include "player/PreviewMode.h"
#include "player/PreviewModeView.h"
#include "controls/SystemSymbols.h"

#include <gtest/gtest.h>

namespace {

using namespace lumo;

TEST(PreviewMode, CyclesAndTellsTheEngineItsLayoutAndEyeOrder) {
    // The two side-by-side modes share layout code 2 and the same button symbol; only the swap
    // flag and the order of the eye symbols tell them apart. The next column closes the cycle,
    // with parallelEyed leading back to normal.
    const struct {
        PreviewMode mode;
        PreviewMode next;
        int64_t code;
        bool swap;
        const char* symbol;
        const char* firstEye;
        const char* secondEye;
    } cases[] = {
        {PreviewMode::normal, PreviewMode::crossEyed, 0, false, "rectangle", "", ""},
        {PreviewMode::crossEyed, PreviewMode::parallelEyed, 2, false, "rectangle.split.2x1.fill", "left", "right"},
        {PreviewMode::parallelEyed, PreviewMode::normal, 2, true, "rectangle.split.2x1.fill", "right", "left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        EXPECT_EQ(nextPreviewMode(c.mode), c.next);
        EXPECT_EQ(previewLayoutCode(c.mode), c.code);
        EXPECT_EQ(previewSwapsEyes(c.mode), c.swap);
        // A new view for each row, so no state carries over from the mode before.
        PreviewModeView view;
        view.setPreviewMode(int(c.mode));
        EXPECT_EQ(view.symbolName().toStdString(), c.symbol);
        EXPECT_TRUE(SystemSymbols::contains(view.symbolName())) << "the symbol set draws it";
        // An empty firstEye starts with the terminating zero, which marks normal as the row
        // without eye symbols; their names are then left unchecked.
        EXPECT_EQ(view.showsEyes(), *c.firstEye != 0);
        if (view.showsEyes()) {
            EXPECT_EQ(view.firstEyeSymbol().toStdString(), c.firstEye);
            EXPECT_EQ(view.secondEyeSymbol().toStdString(), c.secondEye);
            EXPECT_TRUE(SystemSymbols::contains(view.firstEyeSymbol()));
        }
    }
    EXPECT_EQ(previewModeFromInt(7), PreviewMode::normal) << "an unknown number is the plain mode";
}

}  // namespace
