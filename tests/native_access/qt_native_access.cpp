// The GUI tests' native access on Qt: input through QTest and the event queue, state
// read from the widgets.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

#include "platform/gui/qt/qt_private.h"
#include "platform/rtl/exception.h"
#include "tests/native_access/native_access.h"

namespace {

using namespace QtBackend;

// Answers each query from the live widget behind a control and delivers input as Qt events or
// widget calls, so nothing here keeps a copy of the window state. Controls become widgets through
// Widget(), memos through Editor(); both throw rather than return null. Memo positions cross
// between the core's two-character breaks and Qt's single one in ToQtPosition and FromQtPosition.
// Independently of the test's calls, a timer runs CloseBoxes, which gathers message boxes in
// FBoxes until TakeBoxesSeen collects them.
class TQtNativeAccess final : public TNativeAccess {
public:
  TQtNativeAccess() {
    // Boxes are modal: they run a loop of their own, in which this timer closes them.
    QObject::connect(&FBoxWatch, &QTimer::timeout, [this] { CloseBoxes(); });
    // Every 20 ms, but only while some event loop runs; a box's own modal loop is enough.
    FBoxWatch.start(20);
  }

  UnicodeString Caption(TCustomForm& Form) override { return FromQt(Widget(Form).windowTitle()); }
  TRect ClientRect(TCustomForm& Form) override {
    const QRect R = Widget(Form).rect();
    return {0, 0, R.width(), R.height()};
  }
  TRect Bounds(TControl& Control) override {
    const QRect R = Widget(Control).geometry();
    return {R.x(), R.y(), R.width(), R.height()};
  }
  bool IsShown(TControl& Control) override { return Widget(Control).isVisible(); }
  bool IsOwnTaskbarWindow(TCustomForm& Form) override {
    const QWidget& W = Widget(Form);
    // windowType() compares the whole type, so dialogs and tool windows, which also count as
    // windows, are ruled out.
    return W.isWindow() && !W.parentWidget() && W.windowType() == Qt::Window;
  }
  TFrameSeen Frame(TCustomForm& Form) override {
    const QWidget& W = Widget(Form);
    const Qt::WindowFlags F = W.windowFlags();
    // A fixed-size window has equal minimum and maximum sizes; a difference in either dimension
    // counts as sizeable.
    return {W.minimumSize() != W.maximumSize(), F.testFlag(Qt::WindowSystemMenuHint),
            F.testFlag(Qt::WindowMinimizeButtonHint), F.testFlag(Qt::WindowMaximizeButtonHint)};
  }
  TWinControl* Focused(TCustomForm&) override {
    // Focus is asked of the whole application, so a control on another form is returned too; the
    // cast gives null for a control that is not a TWinControl.
    return dynamic_cast<TWinControl*>(ControlOf(QApplication::focusWidget()));
  }
  // The styles draw the focus frame while the window carries this attribute.
  bool ShowsFocusCue(TCustomForm& Form) override { return Widget(Form).testAttribute(Qt::WA_KeyboardFocusChange); }
  UnicodeString Text(TControl& Control) override {
    QWidget& W = Widget(Control);
    if (auto* Edit = qobject_cast<QPlainTextEdit*>(&W)) return FromQtText(Edit->toPlainText());
    if (auto* Button = qobject_cast<QAbstractButton*>(&W)) return FromQt(Button->text());
    return FromQt(W.windowTitle());
  }
  bool ShowsBusyCursor(TCustomForm&) override { return BusyCursorShown(); }
  // QFontInfo tells the font actually matched on this system, which may differ from the family the
  // widget's font asks for.
  UnicodeString FontFamily(TControl& Control) override { return FromQt(QFontInfo(Widget(Control).font()).family()); }
  int FontPixelHeight(TControl& Control) override { return QFontInfo(Widget(Control).font()).pixelSize(); }
  UnicodeString AccessibleName(TControl& Control) override {
    QAccessibleInterface* Accessible = QAccessible::queryAccessibleInterface(&Widget(Control));
    return Accessible ? FromQt(Accessible->text(QAccessible::Name)) : UnicodeString();
  }

  void Click(TControl& Control) override {
    // Straight to the widget, as the window system delivers a click: press, then release.
    QWidget& W = Widget(Control);
    const QPointF At(W.width() / 2.0, W.height() / 2.0);
    const QPointF Global = W.mapToGlobal(At);
    QMouseEvent Press(QEvent::MouseButtonPress, At, Global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&W, &Press);
    // The buttons argument is the state after the event: the left button is still down in the
    // press and up in the release.
    QMouseEvent Release(QEvent::MouseButtonRelease, At, Global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&W, &Release);
  }
  void PressKey(std::uint16_t Key, TShiftState Shift) override {
    QWidget* Target = QApplication::focusWidget();
    // With no focused widget the key goes to the active window; with neither, it is dropped.
    if (!Target) Target = QApplication::activeWindow();
    if (!Target) return;
    Qt::KeyboardModifiers Modifiers;
    if (Shift.Contains(ssShift)) Modifiers |= Qt::ShiftModifier;
    if (Shift.Contains(ssAlt)) Modifiers |= Qt::AltModifier;
    if (Shift.Contains(ssCtrl)) Modifiers |= Qt::ControlModifier;
    // Qt's codes for 'A'..'Z' and '0'..'9' equal the character codes, so the cast is enough for
    // them; the other keys are mapped below.
    Qt::Key QtKey = static_cast<Qt::Key>(Key);
    QString Text;
    if (Key == vkTab) {
      // Qt reports Shift+Tab as a key of its own, Backtab, and moves the focus backwards on it;
      // the Shift modifier stays set as well.
      QtKey = Shift.Contains(ssShift) ? Qt::Key_Backtab : Qt::Key_Tab;
      Text = QStringLiteral("\t");
    } else if (Key == vkReturn) {
      QtKey = Qt::Key_Return;
      Text = QStringLiteral("\r");
    } else if (Key == vkEnd) {
      QtKey = Qt::Key_End;
    } else if (!Shift.Contains(ssAlt) && !Shift.Contains(ssCtrl)) {
      // Key 'A' types "a", or "A" with Shift. With Ctrl or Alt the text stays empty, so the event
      // carries a key combination and no character to insert.
      const QChar C(Key);
      Text = Shift.Contains(ssShift) ? QString(C.toUpper()) : QString(C.toLower());
    }
    // As the keyboard delivers it: the shortcut round first, then the press.
    QKeyEvent Override(QEvent::ShortcutOverride, QtKey, Modifiers, Text);
    QApplication::sendEvent(Target, &Override);
    QKeyEvent Press(QEvent::KeyPress, QtKey, Modifiers, Text);
    QApplication::sendEvent(Target, &Press);
    // The press may have moved the focus or closed the window, so the release goes to whatever has
    // the focus now, or nowhere.
    if (QWidget* After = QApplication::focusWidget()) {
      QKeyEvent Release(QEvent::KeyRelease, QtKey, Modifiers, Text);
      QApplication::sendEvent(After, &Release);
    }
  }
  // Qt keeps a break as one "\n"; the core's text has "\r\n".
  void Select(TControl& Memo, int Start, int End) override {
    QPlainTextEdit& Edit = Editor(Memo);
    QTextCursor Cursor(Edit.document());
    Cursor.setPosition(ToQtPosition(Edit, Start));
    // The first setPosition set both anchor and caret; this one moves only the caret, leaving it
    // at End. Equal positions select nothing.
    Cursor.setPosition(ToQtPosition(Edit, End), QTextCursor::KeepAnchor);
    // The cursor is a separate object: the box's selection changes only when it is handed back.
    Edit.setTextCursor(Cursor);
  }
  std::pair<int, int> Selection(TControl& Memo) override {
    QPlainTextEdit& Edit = Editor(Memo);
    const QTextCursor Cursor = Edit.textCursor();
    // Qt orders these two, so a selection made backwards still comes back with the smaller
    // position first.
    return {FromQtPosition(Edit, Cursor.selectionStart()), FromQtPosition(Edit, Cursor.selectionEnd())};
  }
  // Rows read where the box draws them: the cursor under a point of the
  // viewport, and the rectangle of the caret at a position. Blocks are Lines' lines.
  TLinesInView LinesInView(TControl& Memo) override {
    QPlainTextEdit& Edit = Editor(Memo);
    const int Height = Edit.viewport()->height();
    TLinesInView View;
    View.Top = Edit.cursorForPosition(QPoint(0, 0)).blockNumber();
    // The row under the view's last pixel, or the one above it if that row is
    // cut. The caret's rectangle is the row's, widened to whole pixels: one that
    // ends less than a pixel past the view (a pixel more here) is not cut.
    const auto PastTheView = [Height](const QRect& R) { return R.top() + R.height() > Height + 1; };
    QTextCursor Row = Edit.cursorForPosition(QPoint(0, Height - 1));
    const QRect Cut = Edit.cursorRect(Row);
    // With a Height of 100, a row at 85 that is 16 high ends at 101 and counts as whole; one 17
    // high is cut.
    if (PastTheView(Cut)) {
      // A cut row that begins at or above the view's top leaves no room for a whole row above it.
      if (Cut.top() <= 0) {
        View.Bottom = View.Top - 1;
        return View;
      }
      // One pixel above the cut row lies the row before it.
      Row = Edit.cursorForPosition(QPoint(0, Cut.top() - 1));
    }
    QTextCursor LastRow = Row;
    LastRow.movePosition(QTextCursor::EndOfBlock);
    const QRect End = Edit.cursorRect(LastRow);
    View.Bottom = Row.blockNumber() - (PastTheView(End) ? 1 : 0);
    return View;
  }
  // Each block (a line of Lines) is laid out in its own layout's lines, the
  // rows; each is drawn at the viewport's left less the horizontal scroll.
  TRowsSeen Rows(TControl& Memo) override {
    QPlainTextEdit& Edit = Editor(Memo);
    auto* Layout = qobject_cast<QPlainTextDocumentLayout*>(Edit.document()->documentLayout());
    if (!Layout) throw Exception(u"The memo's document has no plain text layout");
    const qreal Scrolled = Edit.horizontalScrollBar()->value();
    TRowsSeen Seen;
    Seen.Width = Edit.viewport()->width();
    bool SpanSeen = false;
    for (QTextBlock Block = Edit.document()->begin(); Block.isValid(); Block = Block.next()) {
      // The plain text layout lays blocks out lazily; without this a block not yet shown could
      // have no lines to read.
      Layout->ensureBlockLayout(Block);
      const QTextLayout& Lines = *Block.layout();
      const QString Text = Block.text();
      for (int I = 0; I < Lines.lineCount(); ++I) {
        const QTextLine Line = Lines.lineAt(I);
        // The first row's span stands for the whole box. Left is rounded down and right up, so the
        // whole pixels cover the fractional span: 4 to 296.5 gives 4 to 297.
        if (!SpanSeen) {
          Seen.Left = static_cast<int>(std::floor(Line.x() - Scrolled));
          Seen.Right = static_cast<int>(std::ceil(Line.x() + Line.width() - Scrolled));
          SpanSeen = true;
        }
        const int From = Line.textStart();
        // To is one past the row's last character and steps back over trailing spaces: a row "ab
        // " from 0 goes from 4 to 2. A row of blanks stops at From.
        int To = From + Line.textLength();
        while (To > From && (To > Text.size() || Text[To - 1] == QLatin1Char(' '))) --To;
        Seen.Rows.push_back({FromQtPosition(Edit, Block.position() + From),
                             static_cast<int>(std::floor(Line.cursorToX(From) - Scrolled)),
                             static_cast<int>(std::ceil(Line.cursorToX(To) - Scrolled))});
      }
    }
    return Seen;
  }
  void TurnWheel(TControl& Control, int Notches) override {
    QWidget& W = Widget(Control);
    // A scroll area takes the wheel on its viewport.
    auto* Area = qobject_cast<QAbstractScrollArea*>(&W);
    QWidget& Target = Area ? *Area->viewport() : W;
    const QPointF At(Target.width() / 2.0, Target.height() / 2.0);
    // One event a notch, as a wheel sends them.
    for (int I = 0; I < std::abs(Notches); ++I) {
      // Qt counts wheel angles in eighths of a degree, and a usual notch is 15 degrees, hence 120;
      // positive is away from the user.
      QWheelEvent Wheel(At, Target.mapToGlobal(At), QPoint(), QPoint(0, Notches > 0 ? 120 : -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(&Target, &Wheel);
    }
  }
  bool ChooseFromContextMenu(TControl& Memo, TEditCommand Command) override {
    // The very menu a right click shows, its items named by their actions.
    const std::unique_ptr<QMenu> Menu(Editor(Memo).createStandardContextMenu());
    const QString Name = Command == ecUndo ? QStringLiteral("edit-undo") : QStringLiteral("edit-redo");
    for (QAction* Action : Menu->actions()) {
      if (Action->objectName() != Name) continue;
      if (!Action->isEnabled()) return false;
      Action->trigger();
      return true;
    }
    return false;
  }
  void TypeText(const UnicodeString& Text) override {
    const auto& S = Text.Data();
    for (std::size_t I = 0; I < S.size(); ++I) {
      // A character outside the Basic Multilingual Plane is one key press of two units.
      const bool Pair = S[I] >= 0xD800 && S[I] <= 0xDBFF && I + 1 < S.size();
      const UnicodeString Unit(S.substr(I, Pair ? 2 : 1));
      if (Pair) ++I;
      // Looked up again for each character, since a key press may move the focus; the rest of the
      // text is dropped once nothing has it.
      QWidget* Target = QApplication::focusWidget();
      if (!Target) return;
      QKeyEvent Press(QEvent::KeyPress, 0, Qt::NoModifier, ToQt(Unit));
      QApplication::sendEvent(Target, &Press);
    }
  }
  void PostClick(TControl& Control) override {
    QWidget& W = Widget(Control);
    const QPointF At(W.width() / 2.0, W.height() / 2.0);
    const QPointF Global = W.mapToGlobal(At);
    // The event queue takes ownership of posted events and deletes them after delivery, so they
    // must be on the heap, unlike the ones Click sends.
    QCoreApplication::postEvent(
        &W, new QMouseEvent(QEvent::MouseButtonPress, At, Global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        &W, new QMouseEvent(QEvent::MouseButtonRelease, At, Global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
  }
  void ClickScrollArrow(TControl& Memo, int Clicks) override {
    QScrollBar& Bar = *Editor(Memo).verticalScrollBar();
    for (int I = 0; I < std::abs(Clicks); ++I)
      Bar.triggerAction(Clicks > 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
    ProcessEvents();
  }
  // The window system sizes the window as it changes its state.
  void Maximize(TCustomForm& Form) override {
    ChangeState(Widget(Form), [](QWidget& W) { W.showMaximized(); });
  }
  void Restore(TCustomForm& Form) override {
    ChangeState(Widget(Form), [](QWidget& W) { W.showNormal(); });
  }
  void ResizeClient(TCustomForm& Form, int Width, int Height) override {
    Widget(Form).resize(Width, Height);
    ProcessEvents();
  }
  void CloseWindow(TCustomForm& Form) override {
    // close() asks the form first, as the title bar button does, so the window may stay open.
    Widget(Form).close();
    ProcessEvents();
  }

  void ProcessEvents() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
  bool WaitUntil(const std::function<bool()>& Condition, int TimeoutMs) override {
    QElapsedTimer Timer;
    Timer.start();
    // The condition is tested before the clock, so one that already holds returns true even with a
    // timeout of 0.
    while (!Condition()) {
      if (Timer.elapsed() >= TimeoutMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      // qWait goes on handling events while it pauses, which keeps the loop from spinning without
      // stalling the window.
      QTest::qWait(5);
    }
    return true;
  }

  std::vector<TBoxSeen> TakeBoxesSeen() override { return std::exchange(FBoxes, {}); }

private:
  void ChangeState(QWidget& W, void (*Change)(QWidget&)) {
    const QSize Before = W.size();
    Change(W);
    // The new size may arrive from the window system after the call returns. If the size never
    // changes, this waits the full five seconds and then carries on without an error.
    WaitUntil([&] { return W.size() != Before; }, 5000);
    ProcessEvents();
  }
  static QWidget& Widget(TControl& Control) {
    QWidget* W = WidgetOf(Control);
    if (!W) throw Exception(u"The control has no native widget: its form has not been shown");
    return *W;
  }

  // The override cursor is the one every window of the application shows.
  static bool BusyCursorShown() {
    const QCursor* Cursor = QGuiApplication::overrideCursor();
    return Cursor && Cursor->shape() == Qt::WaitCursor;
  }

  static QPlainTextEdit& Editor(TControl& Memo) {
    auto* Edit = qobject_cast<QPlainTextEdit*>(&Widget(Memo));
    if (!Edit) throw Exception(u"The control is not a memo");
    return *Edit;
  }
  // Walks the text counting each break as two: in "ab\ncd", position 4 becomes 3. A position
  // inside a break lands after it, and one past the end stops at the end.
  static int ToQtPosition(QPlainTextEdit& Edit, int Position) {
    const QString Text = Edit.toPlainText();
    int Core = 0, Qt = 0;
    for (; Qt < Text.size() && Core < Position; ++Qt) Core += Text[Qt] == QLatin1Char('\n') ? 2 : 1;
    return Qt;
  }
  // The reverse: every break before the position adds one, so 3 in "ab\ncd" becomes 4.
  static int FromQtPosition(QPlainTextEdit& Edit, int Position) {
    const QString Text = Edit.toPlainText().left(Position);
    return static_cast<int>(Text.size() + Text.count(QLatin1Char('\n')));
  }

  void CloseBoxes() {
    for (QWidget* W : QApplication::topLevelWidgets()) {
      auto* Box = qobject_cast<QMessageBox*>(W);
      if (!Box || !Box->isVisible() || FClosing.contains(Box)) continue;
      // Everything is read before the button is clicked, while the box is still up.
      FBoxes.push_back({FromQt(Box->windowTitle()), FromQt(Box->text()), Box->icon() == QMessageBox::Critical,
                        static_cast<int>(Box->buttons().size()), BusyCursorShown()});
      // Marked before closing, because the click may run code that handles events, and a further
      // timer tick would record the same box twice.
      FClosing.insert(Box);
      // A later box may be created at the same address, so the entry must go when this one is
      // destroyed; the pointer is used only as a key.
      QObject::connect(Box, &QObject::destroyed, [this, Box] { FClosing.remove(Box); });
      if (QAbstractButton* Ok = Box->button(QMessageBox::Ok))
        Ok->click();
      else
        Box->reject();
    }
  }

  QTimer FBoxWatch;
  QSet<QMessageBox*> FClosing;
  std::vector<TBoxSeen> FBoxes;
};

}  // namespace

// The first call builds the object and so starts the box watch; boxes shown before that are not
// watched.
TNativeAccess& TNativeAccess::Get() {
  static TQtNativeAccess Native;
  return Native;
}
