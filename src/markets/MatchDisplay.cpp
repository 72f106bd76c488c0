/*
 * Builds a white panel with a grid of caption and value label pairs, two pairs to a grid row,
 * above a vertical list of framed leg rows. The constructor creates every summary label once and
 * indexes them by caption number in m_captions and m_values. SetCaptions fills the captions from
 * the text table, and setValue writes values, doing nothing for a number without a label. AddRow
 * appends a row to both m_rowsLayout and m_rows. Clear empties the values and deletes the rows, so
 * the same panel can show the next bet.
 */
#include "markets/MatchDisplay.h"

#include "config/Globals.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Two columns of caption and value, in this order.
constexpr TMatchDisplay::Caption kSummary[] = {
    TMatchDisplay::Stake, TMatchDisplay::Payout,       TMatchDisplay::Bets,
    TMatchDisplay::Lines, TMatchDisplay::PotentialWin, TMatchDisplay::ReceiptNo,
    TMatchDisplay::Tax,   TMatchDisplay::Total,
};

// The bold style is set through a copy of the label's font, because a font is replaced as a whole.
QLabel *MakeLabel(QWidget *parent, const QString &name, bool bold = false)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}
} // namespace

TMatchDisplay::TMatchDisplay(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Display"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    auto *summary = new QFrame(this);
    summary->setObjectName(QStringLiteral("panSummary"));
    summary->setFrameShape(QFrame::StyledPanel);
    m_summary = new QGridLayout(summary);
    m_summary->setHorizontalSpacing(12);
    m_summary->setVerticalSpacing(4);
    // Index i gives grid row i/2 and column pair i%2: Stake goes to row 0 columns 0-1, Payout to
    // row 0 columns 2-3, Bets to row 1 columns 0-1, and so on to Total at row 3 columns 2-3.
    for (int i = 0; i < int(std::size(kSummary)); ++i) {
        const int id = kSummary[i];
        // Object names carry the caption's number, e.g. labValue24 for Stake.
        QLabel *caption = MakeLabel(summary, QStringLiteral("labCaption%1").arg(id));
        QLabel *value = MakeLabel(summary, QStringLiteral("labValue%1").arg(id), true);
        value->setMinimumWidth(120);
        m_summary->addWidget(caption, i / 2, (i % 2) * 2);
        m_summary->addWidget(value, i / 2, (i % 2) * 2 + 1);
        m_captions.insert(id, caption);
        m_values.insert(id, value);
    }
    // Only the value columns 1 and 3 stretch, so captions keep their width and values take the
    // spare room.
    m_summary->setColumnStretch(1, 1);
    m_summary->setColumnStretch(3, 1);
    layout->addWidget(summary);

    auto *rows = new QWidget(this);
    rows->setObjectName(QStringLiteral("panLegRows"));
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(3);
    layout->addWidget(rows);
    // The trailing stretch keeps the rows packed at the top when they need less than the available
    // height.
    layout->addStretch(1);
    // Captions are set at once, so a new display shows them before any value arrives.
    SetCaptions();
}

void TMatchDisplay::SetCaptions()
{
    // Each key is the caption number, which is also the text-table number of its caption.
    for (auto it = m_captions.begin(); it != m_captions.end(); ++it)
        it.value()->setText(Text(it.key()));
}

void TMatchDisplay::Clear()
{
    for (QLabel *value : std::as_const(m_values))
        value->clear();
    // Deleting a row frame also takes it out of m_rowsLayout; clearing the list then drops the
    // pointers to the deleted frames.
    qDeleteAll(m_rows);
    m_rows.clear();
}

void TMatchDisplay::AddRow(int number, const QString &home, const QString &away,
                           const QString &mark, const QString &caption, const QString &oddsText)
{
    // Created as a child of the display; adding it to m_rowsLayout below moves it under the rows
    // panel.
    auto *row = new QFrame(this);
    row->setObjectName(QStringLiteral("LegRow%1").arg(number));
    row->setFrameShape(QFrame::Box);
    row->setFrameShadow(QFrame::Plain);
    auto *outer = new QVBoxLayout(row);
    outer->setContentsMargins(6, 3, 6, 3);
    outer->setSpacing(1);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    // Every row gives its labels the same object names; only the row's own name, LegRow plus its
    // number, tells rows apart.
    QLabel *n = MakeLabel(row, QStringLiteral("labNumber"), true);
    n->setText(QString::number(number));
    n->setFixedWidth(28);
    QLabel *h = MakeLabel(row, QStringLiteral("labHome"), true);
    h->setText(home);
    QLabel *dash = MakeLabel(row, QStringLiteral("labDash"));
    dash->setText(QStringLiteral("-"));
    QLabel *a = MakeLabel(row, QStringLiteral("labAway"), true);
    a->setText(away);
    QLabel *m = MakeLabel(row, QStringLiteral("labMark"), true);
    m->setText(mark);
    m->setAlignment(Qt::AlignCenter);
    m->setFixedWidth(40);
    QLabel *o = MakeLabel(row, QStringLiteral("labOdds"));
    o->setText(oddsText);
    o->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    o->setFixedWidth(60);
    line->addWidget(n);
    line->addWidget(h);
    line->addWidget(dash);
    line->addWidget(a);
    // The stretch pushes mark and odds to the right edge, and their fixed widths keep them aligned
    // from row to row.
    line->addStretch(1);
    line->addWidget(m);
    line->addWidget(o);
    outer->addLayout(line);
    QLabel *c = MakeLabel(row, QStringLiteral("labCaption"));
    c->setText(caption);
    // An indent of 36 puts the caption past the 28-pixel number label plus the 8 pixels of
    // spacing.
    c->setIndent(36);
    QPalette pal = c->palette();
    pal.setColor(QPalette::WindowText, Qt::darkGray);
    c->setPalette(pal);
    outer->addWidget(c);
    m_rowsLayout->addWidget(row);
    m_rows.append(row);
}

QString TMatchDisplay::Value(Caption caption) const
{
    // An id with no value label gives an empty string instead of a null dereference.
    const QLabel *label = m_values.value(caption);
    return label ? label->text() : QString();
}

void TMatchDisplay::setValue(Caption caption, const QString &text)
{
    // Captions outside kSummary have no label and are ignored.
    if (QLabel *label = m_values.value(caption))
        label->setText(text);
}
