// The layout of a form's children, from the client size, their alignment and
// their anchors; no toolkit involved.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gui/button.h"
#include "platform/gui/form.h"

namespace {

// Checks how a form repositions its child controls when its client size changes, using a table of
// cases run by a single test. Each case gives a designed size, a new size and a list of controls,
// each with its starting and expected rectangles. The test builds the form at the designed size,
// places one button per entry, then resizes the form and compares the bounds. The designed size
// has to be set first, because anchored edges are expected to move by the difference between the
// two sizes.
struct TPlaced {
  TAlign Align;
  // An empty {} in the table means no value, not an empty set of anchors, so SetAnchors is not
  // called for that control.
  std::optional<TAnchors> Anchors;  // set after the alignment, when given
  TRect Bounds;                     // set first, at the designed client size
  TRect Expected;                   // at the new client size
};

// The position in Controls is both the order of creation and the index by which the test pairs a
// button with its expected rectangle.
struct TLayoutCase {
  const char* Name;
  int DesignedWidth, DesignedHeight;
  int Width, Height;
  std::vector<TPlaced> Controls;
};

const TAnchors All{akLeft, akTop, akRight, akBottom};

// Rectangles read left, top, width, height. In the first case the client height grows by 500 - 299
// = 201, so the log anchored to all edges goes from 250 to 451 high. In the second it changes by
// 40 - 299 = -259, which would give -9, and the expected height stops at 0.
const TLayoutCase LayoutCases[] = {
    {"the main window: a log that follows, two buttons along the bottom",
     635,
     299,
     800,
     500,
     {{alBottom, {}, {0, 274, 635, 25}, {0, 475, 800, 25}},
      {alBottom, {}, {0, 249, 635, 25}, {0, 450, 800, 25}},
      {alTop, All, {0, 0, 635, 250}, {0, 0, 800, 451}}}},
    {"the main window, smaller than its buttons",
     635,
     299,
     300,
     40,
     {{alBottom, {}, {0, 274, 635, 25}, {0, 15, 300, 25}},
      {alBottom, {}, {0, 249, 635, 25}, {0, -10, 300, 25}},
      {alTop, All, {0, 0, 635, 250}, {0, 0, 300, 0}}}},
    {"top", 400, 300, 500, 200, {{alTop, {}, {10, 10, 100, 50}, {0, 0, 500, 50}}}},
    {"bottom", 400, 300, 500, 200, {{alBottom, {}, {10, 10, 100, 50}, {0, 150, 500, 50}}}},
    {"left", 400, 300, 500, 200, {{alLeft, {}, {10, 10, 100, 50}, {0, 0, 100, 200}}}},
    {"right", 400, 300, 500, 200, {{alRight, {}, {10, 10, 100, 50}, {400, 0, 100, 200}}}},
    {"client", 400, 300, 500, 200, {{alClient, {}, {10, 10, 100, 50}, {0, 0, 500, 200}}}},
    {"left, anchored right too: its width follows",
     400,
     300,
     500,
     200,
     {{alLeft, All, {0, 0, 100, 50}, {0, 0, 200, 200}}}},
    {"every edge, then the client area in what is left",
     400,
     300,
     500,
     200,
     {{alClient, {}, {0, 0, 10, 10}, {50, 30, 390, 130}},
      {alTop, {}, {0, 0, 10, 30}, {0, 0, 500, 30}},
      {alBottom, {}, {0, 0, 10, 40}, {0, 160, 500, 40}},
      {alLeft, {}, {0, 0, 50, 10}, {0, 30, 50, 130}},
      {alRight, {}, {0, 0, 60, 10}, {440, 30, 60, 130}}}},
    {"two tops stack in the order of their positions: the one placed above goes first",
     400,
     300,
     500,
     200,
     {{alTop, {}, {0, 100, 10, 20}, {0, 30, 500, 20}}, {alTop, {}, {0, -5, 10, 30}, {0, 0, 500, 30}}}},
    {"no alignment, anchored left and top: stays",
     400,
     300,
     500,
     200,
     {{alNone, {}, {10, 20, 50, 30}, {10, 20, 50, 30}}}},
    {"anchored right only: moves with the right edge",
     400,
     300,
     500,
     200,
     {{alNone, TAnchors{akRight, akTop}, {300, 20, 50, 30}, {400, 20, 50, 30}}}},
    {"anchored left and right: stretches",
     400,
     300,
     500,
     200,
     {{alNone, TAnchors{akLeft, akTop, akRight}, {10, 20, 50, 30}, {10, 20, 150, 30}}}},
    {"anchored bottom only: moves with the bottom edge",
     400,
     300,
     500,
     200,
     {{alNone, TAnchors{akLeft, akBottom}, {10, 200, 50, 30}, {10, 100, 50, 30}}}},
    {"anchored top and bottom, shrunk past its height: no negative height",
     400,
     300,
     500,
     200,
     {{alNone, TAnchors{akLeft, akTop, akBottom}, {10, 20, 50, 30}, {10, 20, 50, 0}}}},
};

TEST(Layout, ClientSizeAlignmentAndAnchorsGiveTheRectangles) {
  for (const TLayoutCase& Case : LayoutCases) {
    SCOPED_TRACE(Case.Name);
    TForm Form(nullptr);
    Form.SetClientSize(Case.DesignedWidth, Case.DesignedHeight);
    std::vector<TButton*> Controls;
    for (const TPlaced& P : Case.Controls) {
      auto* C = new TButton(&Form);
      C->SetParent(&Form);
      C->SetBounds(P.Bounds.Left, P.Bounds.Top, P.Bounds.Width, P.Bounds.Height);
      C->SetAlign(P.Align);
      if (P.Anchors) C->SetAnchors(*P.Anchors);
      Controls.push_back(C);
    }
    // The bounds are read straight after this call, so the new layout must be complete when it
    // returns.
    Form.SetClientSize(Case.Width, Case.Height);
    for (std::size_t I = 0; I < Controls.size(); ++I) {
      const TRect Got = Controls[I]->BoundsRect(), Want = Case.Controls[I].Expected;
      // EXPECT rather than ASSERT lets the remaining controls and cases still be checked after a
      // mismatch.
      EXPECT_EQ(Want, Got) << "control " << I << ": got {" << Got.Left << ", " << Got.Top << ", " << Got.Width << ", "
                           << Got.Height << "}";
    }
  }
}

}  // namespace
