/*
 * Runs the photo picker: a navigation controller that builds its grid screen from the photo
 * library's assets, pushes it as the root and holds the selection state that the grid reads. The
 * grid reports taps through assetTapped, finish and cancel. Every change to the selection or to
 * the selection rules ends in m_grid->refresh, so the ticks and the done button follow it. Results
 * go to a weakly held delegate, at once for a single pick, or after dismissal when a multiple pick
 * is finished. m_finished stops further taps, finishes and cancels once a multiple pick was handed
 * over or the picker dismissed itself.
 */
#include "platform/ui/PhotoPickerController.h"

#include "platform/PhotoLibrary.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/PhotoGridViewController.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>

Q_LOGGING_CATEGORY(lcPicker, "tc.platform.photos.picker")

namespace {

PhotoPickerController::ButtonFactory &backButtonFactory()
{
    // Function-local static, made on first use and shared by every picker.
    static PhotoPickerController::ButtonFactory factory;
    return factory;
}

// Stand-in for the app's back button: a 20 × 20 button showing a drawn
// back arrow, no text.
QAbstractButton *plainBackButton()
{
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 122, 255), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF() << QPointF(26, 6) << QPointF(12, 20) << QPointF(26, 34));
    p.end();
    auto *button = new QPushButton;
    button->setIcon(QIcon(pm));
    button->setIconSize(QSize(20, 20));
    button->setFlat(true);
    button->setFixedSize(20, 20);
    return button;
}

} // namespace

PhotoPickerController::PhotoPickerController(QWidget *parent)
    : NavigationController(nullptr, parent), m_grid(new PhotoGridViewController(this, PhotoLibrary().assets()))
{
    setObjectName(QStringLiteral("photoPicker"));
    // Pushed without animation, so the grid is already the root before the picker is shown.
    pushViewController(m_grid, false);
}

PhotoPickerController::~PhotoPickerController() = default;

void PhotoPickerController::setBackButtonFactory(ButtonFactory factory)
{
    backButtonFactory() = std::move(factory);
}

void PhotoPickerController::setDelegate(PhotoPickerControllerDelegate *delegate)
{
    m_delegate.set(delegate);
}

PhotoPickerControllerDelegate *PhotoPickerController::delegate() const
{
    // A delegate that is a QObject counts only while that object lives.
    return m_delegate.get();
}

void PhotoPickerController::setAllowsMultipleSelection(bool allows)
{
    m_multiple = allows;
    // Turning multiple selection off keeps only the first tick: [A, B, C] becomes [A].
    if (!allows && m_selected.size() > 1)
        m_selected = m_selected.mid(0, 1);
    m_grid->refresh();
}

void PhotoPickerController::setMinimumNumberOfSelection(int minimum)
{
    // Negative counts clamp to 0; a minimum of 0 lets done work with nothing ticked.
    m_minimum = std::max(0, minimum);
    m_grid->refresh();
}

void PhotoPickerController::setMaximumNumberOfSelection(int maximum)
{
    m_maximum = std::max(0, maximum);
    m_grid->refresh();
}

void PhotoPickerController::setShowsCancelButton(bool shows)
{
    m_showsCancel = shows;
    NavigationItem *item = m_grid->navigationItem();
    QWidget *old = item->leftBarButton();
    if (!shows) {
        // The item lets go of the button before deleteLater, so it never holds a deleted widget.
        item->setLeftBarButton(nullptr);
        if (old)
            old->deleteLater();
        return;
    }
    // A second call with true keeps the existing button, so the factory runs once per showing.
    if (old)
        return; // already shown
    const ButtonFactory &factory = backButtonFactory();
    // A missing factory, or one that returns null, falls back to the drawn arrow.
    QAbstractButton *button = factory ? factory() : nullptr;
    if (!button)
        button = plainBackButton();
    button->setObjectName(QStringLiteral("photoPickerCancel"));
    connect(button, &QAbstractButton::clicked, this, &PhotoPickerController::cancel);
    item->setLeftBarButton(button);
}

void PhotoPickerController::startVideoAssetsViewCell(QWidget *cell)
{
    Q_UNUSED(cell);
    AlertView::showMessage(QStringLiteral("温馨提示"), QStringLiteral("教师端暂不支持录像功能"),
                           QStringLiteral("确定"));
}

bool PhotoPickerController::isSelected(const Asset &asset) const
{
    return m_selected.contains(asset);
}

int PhotoPickerController::selectionNumber(const Asset &asset) const
{
    // indexOf gives −1 for an unticked asset, so the result is 0; the third tick gives 3.
    return int(m_selected.indexOf(asset)) + 1;
}

void PhotoPickerController::assetTapped(const Asset &asset)
{
    if (m_finished)
        return;
    // Single selection replaces the selection with this asset and hands it over at once without
    // setting m_finished, so each later tap hands over again.
    if (!m_multiple) {
        m_selected = {asset};
        m_grid->refresh();
        Q_EMIT selectionChanged();
        if (PhotoPickerControllerDelegate *d = delegate())
            d->imagePickerControllerDidSelectAssets(this, m_selected, false);
        return;
    }
    // A tap on a ticked picture unticks it and the later numbers shift down: unticking A in [A, B,
    // C] makes B number 1.
    if (const qsizetype at = m_selected.indexOf(asset); at >= 0) {
        m_selected.removeAt(at);
    } else {
        // With a maximum of 3 and three ticked, a new fourth picture is refused, with no refresh
        // and no signal.
        if (m_maximum > 0 && m_selected.size() >= m_maximum) {
            qCDebug(lcPicker) << "selection refused: at most" << m_maximum;
            return;
        }
        m_selected.append(asset);
    }
    m_grid->refresh();
    Q_EMIT selectionChanged();
}

bool PhotoPickerController::canFinish() const
{
    // With a minimum of 2 and a maximum of 5, three ticked gives true and one gives false; single
    // selection never finishes this way.
    return m_multiple && !m_finished && m_selected.size() >= m_minimum &&
           (m_maximum == 0 || m_selected.size() <= m_maximum);
}

void PhotoPickerController::finish()
{
    if (!canFinish())
        return;
    m_finished = true; // one hand-over per picker
    // The delegate gets a copy, fixed as it stood when done was tapped.
    const QList<Asset> chosen = m_selected;
    // The picker closes itself first; it is destroyed only later, from the
    // event loop, so it is still there for the delegate.
    dismissViewController(true);
    if (PhotoPickerControllerDelegate *d = delegate())
        d->imagePickerControllerDidSelectAssets(this, chosen, false);
}

void PhotoPickerController::cancel()
{
    if (m_finished)
        return;
    // With a delegate, cancel only reports and m_finished stays false, so the delegate decides
    // about dismissal and a second cancel reports again.
    if (PhotoPickerControllerDelegate *d = delegate()) {
        d->imagePickerControllerDidCancel(this);
        return;
    }
    // Nobody left to dismiss it: it closes itself rather than stay stuck.
    m_finished = true;
    dismissViewController(true);
}
