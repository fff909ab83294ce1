#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "platform/gui/memo.h"
#include "platform/gui/qt/qt_private.h"

namespace {

// The box, with where its last row is drawn.
class TLogBox final : public QPlainTextEdit {
public:
  // The last row's rectangle in the viewport, as its text is laid out and drawn.
  QRectF LastRowRect() const {
    const QTextBlock Last = document()->lastBlock();
    const QRectF Block = blockBoundingGeometry(Last).translated(contentOffset());
    const QTextLayout* Layout = Last.layout();
    if (!Layout || Layout->lineCount() == 0) return Block;
    return Layout->lineAt(Layout->lineCount() - 1).rect().translated(Block.topLeft());
  }
};

class TMemoBoxPeer final : public QtBackend::TWidgetPeer<TLogBox, TMemoPeer> {
public:
  TMemoBoxPeer(TMemo& Memo, TControlPeer& Parent) : TWidgetPeer(Memo, &Parent) {
    FWidget.setLineWrapMode(Memo.WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    FWidget.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const bool Vertical = Memo.ScrollBars == ssVertical || Memo.ScrollBars == ssBoth;
    const bool Horizontal = Memo.ScrollBars == ssHorizontal || Memo.ScrollBars == ssBoth;
    FWidget.setVerticalScrollBarPolicy(Vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    FWidget.setHorizontalScrollBarPolicy(Horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    FWidget.setReadOnly(Memo.ReadOnly);
    FWidget.setTabChangesFocus(!Memo.WantTabs);
    FWidget.setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    FWidget.setAccessibleName(QtBackend::ToQt(Memo.AccessibleName));
  }

  UnicodeString Text() const override { return QtBackend::FromQtText(FWidget.toPlainText()); }
  void SetText(const UnicodeString& Text) override { FWidget.setPlainText(QtBackend::ToQtText(Text)); }
  // A document has one block a line, and an empty last block after a final break.
  int LineCount() const override {
    const QTextDocument* Document = FWidget.document();
    return Document->blockCount() - (Document->lastBlock().length() <= 1 ? 1 : 0);
  }
  bool EndsWithLineBreak() const override {
    const QTextDocument* Document = FWidget.document();
    return Document->blockCount() > 1 && Document->lastBlock().length() <= 1;
  }
  // The view is the vertical scroll bar's value, a row a step, kept even while
  // the bar is hidden. Whether the end is in view is what is drawn: the bar's
  // maximum is not always reached where the last row is (the document's margin).
  void AppendText(const UnicodeString& Text) override {
    QScrollBar& View = *FWidget.verticalScrollBar();
    const bool EndInView = LastRowInView();
    const int Scrolled = View.value();
    const QTextCursor Caret = FWidget.textCursor();
    const bool AtEnd = !Caret.hasSelection() && Caret.atEnd();
    const int Anchor = Caret.anchor(), Position = Caret.position();
    QTextCursor End(FWidget.document());
    End.movePosition(QTextCursor::End);
    const int EndBefore = End.position();
    End.insertText(QtBackend::ToQtText(Text));
    // The appended text is not the user's to undo; nor is what came before it,
    // whose undo steps would no longer fit the text.
    FWidget.document()->clearUndoRedoStacks();
    if (AtEnd) {
      FWidget.moveCursor(QTextCursor::End);
    } else if (Anchor == EndBefore || Position == EndBefore) {
      // Text inserted where a selection ends would extend it: the user's is put
      // back as it was. A caret or selection before the end is left alone: setting
      // it scrolls to it, and the view put back by its row would lose the part of
      // a row it was scrolled by.
      QTextCursor Kept(FWidget.document());
      Kept.setPosition(Anchor);
      Kept.setPosition(Position, QTextCursor::KeepAnchor);
      FWidget.setTextCursor(Kept);
    }
    // Setting the caret scrolled to it; the view goes where the end was, or stays.
    View.setValue(EndInView ? View.maximum() : Scrolled);
  }

  // A new size lays the rows out anew, and the toolkit keeps the first row's
  // number, or less where the rows now fit: the end in view before stays in view.
  void SetBounds(const TRect& R) override {
    const bool EndInView = LastRowInView();
    TWidgetPeer::SetBounds(R);
    if (EndInView) FWidget.verticalScrollBar()->setValue(FWidget.verticalScrollBar()->maximum());
  }

private:
  // Whether the last row is drawn within the viewport. Less than a pixel past
  // its edge counts as in: the toolkit's own Ctrl+End leaves the row there at
  // some heights (its document margin), and the user sees the row whole.
  bool LastRowInView() const {
    const QRectF Row = FWidget.LastRowRect();
    return Row.top() > -1 && Row.bottom() < FWidget.viewport()->height() + 1;
  }
};

}  // namespace

namespace Backend {
std::unique_ptr<TMemoPeer> CreateMemoPeer(TMemo& Memo, TControlPeer& Parent) {
  return std::make_unique<TMemoBoxPeer>(Memo, Parent);
}
}  // namespace Backend
