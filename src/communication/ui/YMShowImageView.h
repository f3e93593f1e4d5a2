#pragma once
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class YMShowImagePage;

// The pictures of one post, full screen: one page per picture side by side,
// moved a page at a time by dragging (mouse or finger) or with the arrow
// keys; each page zooms 1 to 4 times by pinching or with the wheel and Ctrl;
// a double click zooms 1.9 times at its point, the next one back; a single
// click closes the browser once the double-click interval has passed without
// a second click. A page left behind returns to zoom 1.
//
// The browser is made transparent and fades in over 0.4 s when shown; on a
// close it only calls the block given to show(): the host fades it out and
// removes it. While it is shown it takes the keys (Tab included): they reach
// the browser or nothing; the host gives them back as it starts to remove
// it (InputFocus::uncover).
class YMShowImageView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
public:
    static constexpr int fadeInMs = 400;
    static constexpr int pagingMs = 300;
    static constexpr double doubleClickScale = 1.9;

    // `tag` is 9999 + the index of the tapped picture in `urls`.
    YMShowImageView(const QRect &frame, int tag, const QStringList &urls, QWidget *parent = nullptr);
    ~YMShowImageView() override;

    void show(QWidget *view, std::function<void()> didFinish);

    int page() const { return m_page; }
    bool doubleClick() const { return m_doubleClick; }
    int pageCount() const { return int(m_pages.size()); }
    YMShowImagePage *pageAt(int index) const { return m_pages.value(index); }
    QWidget *scrollView() const { return m_scrollView; }
    double contentOffset() const { return m_contentOffset; }
    qreal opacity() const;
    void setOpacity(qreal opacity);

    // The rectangle of `view`'s size ÷ scale centred on `center`.
    static QRectF zoomRectForScale(double scale, const QPointF &center, const QSizeF &viewSize);

    void disappear();
    void changeBig(const QPointF &at);
    // Moves to a page, animated or not; the paging then settles.
    void scrollToPage(int page, bool animated);
    void scrollViewDidEndDecelerating();

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void configScrollViewWith(int tag, const QStringList &urls);
    void setContentOffset(double x);
    void layoutPages();
    YMShowImagePage *currentPage() const { return m_pages.value(m_page); }

    QRect m_selfFrame;
    QWidget *m_scrollView = nullptr;
    QList<YMShowImagePage *> m_pages;
    double m_contentOffset = 0;
    int m_page = 0;
    bool m_doubleClick = true;
    std::function<void()> m_removeImg;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    QPointer<QVariantAnimation> m_pagingAnimation;
    QTimer m_singleTap;
    // A press in progress.
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_afterDoubleClick = false;
    QPointF m_pressAt;
    QPointF m_lastAt;
};
