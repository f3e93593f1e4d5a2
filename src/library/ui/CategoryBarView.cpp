#include "library/ui/CategoryBarView.h"

#include "core/ui/Common.h"
#include "platform/ui/ScrollIndicators.h"
#include "platform/ui/SidewaysScroll.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

CategoryBarView::CategoryBarView(QWidget *parent) : QScrollArea(parent), m_content(new QWidget)
{
    setObjectName(QStringLiteral("BtnCate2BtnView"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The indicator lies over the buttons' foot, as the phone's does, and
    // takes no room from them: the strip under the selected label stays.
    ScrollIndicators::overlay(this, Qt::Horizontal);
    // The wheel and a drag move it as a swipe does.
    SidewaysScroll::enable(this);
    setWidgetResizable(false);
    setStyleSheet(QStringLiteral("CategoryBarView { background: white; }"));
    m_content->setObjectName(QStringLiteral("cate2Content"));
    m_content->setAutoFillBackground(true);
    QPalette pal = m_content->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_content->setPalette(pal);
    setWidget(m_content);

    m_settle.setSingleShot(true);
    m_settle.setInterval(120);
    connect(&m_settle, &QTimer::timeout, this, &CategoryBarView::settle);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_paging && !horizontalScrollBar()->isSliderDown())
            m_settle.start();
    });
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        if (m_paging)
            m_settle.start();
    });
}

int CategoryBarView::contentOffset() const
{
    return horizontalScrollBar()->value();
}

RowPlaces CategoryBarView::rowPlaces() const
{
    RowPlaces places;
    const QRect shown = viewport()->rect();
    const int offset = contentOffset();
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        const QRect frame = m_buttons.at(i)->geometry().translated(-offset, 0);
        if (frame.intersects(shown) && !m_keys.value(i).isEmpty())
            places.append({m_keys.value(i), frame});
    }
    return places;
}

void CategoryBarView::settle()
{
    // On to the next page in the direction it was moved, as a swipe turns a
    // page however short it was (a wheel's notch is shorter than a page).
    QScrollBar *bar = horizontalScrollBar();
    const int page = std::max(1, viewport()->width());
    const int value = bar->value();
    const double pages = double(value) / page;
    int rest = value;
    if (value > m_rest)
        rest = int(std::ceil(pages)) * page;
    else if (value < m_rest)
        rest = int(std::floor(pages)) * page;
    rest = std::clamp(rest, bar->minimum(), bar->maximum());
    m_rest = rest;
    if (rest != value)
        bar->setValue(rest);
}

void CategoryBarView::setEntries(const TreasuryModeList &entries, const QSize &buttonSize, int labelHeight,
                                 bool keepOffset)
{
    const int offset = keepOffset ? contentOffset() : 0;
    const RowPlaces before = rowPlaces();
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_keys.clear();
    for (const auto &entry : entries)
        m_keys.append(entry->TCateId.text());
    m_content->resize(int(entries.size()) * buttonSize.width(), buttonSize.height());
    for (int i = 0; i < entries.size(); ++i) {
        const QSharedPointer<TreasuryMode> entry = entries.at(i);
        auto *button = new QPushButton(m_content);
        button->setObjectName(QStringLiteral("cate2Button"));
        button->setProperty("cateId", entry->TCateId.text());
        button->setCheckable(true);
        button->setChecked(entry->Selected);
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(i * buttonSize.width(), 0, buttonSize.width(), buttonSize.height());
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 1px; background: white; }"
                                             "QPushButton:checked { background: rgb(254,116,114); }"));
        auto *label = new QLabel(button);
        label->setObjectName(QStringLiteral("cate2Label"));
        label->setTextFormat(Qt::PlainText);
        label->setText(entry->TCateIdName.text());
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(0, 0, buttonSize.width(), labelHeight);
        label->setAutoFillBackground(true);
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(pal);
        // Inside the button the label would paint with the button's roles
        // (its grey and its text colour) rather than white and black.
        label->setForegroundRole(QPalette::WindowText);
        label->setBackgroundRole(QPalette::Window);
        // The label's size in pixels, smaller where a long name needs it.
        label->setFont(Common::fittingFont(label->text(), m_pointSize, buttonSize.width() - 2));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(button, &QPushButton::clicked, this, [this, entry, button] {
            // The selection is the browser's to set.
            button->setChecked(entry->Selected);
            Q_EMIT tapped(entry);
        });
        button->show();
        m_buttons.append(button);
    }
    horizontalScrollBar()->setValue(offset);
    m_rest = contentOffset();
    RowPlacesCheck::report(this, before, rowPlaces());
}
