/*
 * Shows the teacher's portrait, name and bound phone number as three fixed rows, and lets the
 * portrait and the number be changed. InitData builds the row list once from the shared session,
 * then asks the server for the bound number on every load and every appearance; the answer
 * rewrites the last row and calls reloadData, which refills the existing cells in place. The
 * portrait comes from a process-wide cache or is downloaded from the thumbnail address. Tapping
 * the portrait row opens the picker and then the crop editor, and the crop is uploaded as PNG
 * bytes; the addresses in the answer are stored in the shared session.
 */
#include "session/ui/PersonalInfoViewController.h"

#include "core/ApiUrl.h"
#include "core/Helper.h"
#include "core/ImageCache.h"
#include "core/JsonValue.h"
#include "core/Reply.h"
#include "core/ReplyHandler.h"
#include "core/RequestOperation.h"
#include "core/ui/Common.h"
#include "core/ui/ReplyHandlerUi.h"
#include "platform/NotificationCenter.h"
#include "platform/PhotoLibrary.h"
#include "platform/ui/DemoImageEditor.h"
#include "platform/ui/ProgressHUD.h"
#include "session/ui/AccountImages.h"
#include "session/ui/BandPhoneViewController.h"
#include "session/ui/ChangePhoneViewController.h"
#include "session/ui/PersonalInfoCell.h"

#include <QBuffer>
#include <QHash>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

Q_LOGGING_CATEGORY(lcPersonal, "tc.session.personal")

const QString kTitle = QStringLiteral("title");
const QString kDetail = QStringLiteral("detail");
// Shown as the phone row's detail when the server returns an empty number; BandingPhone treats
// this text as meaning that no number is bound.
const QString kUnbound = QStringLiteral("未绑定");
// Row 0's "detail" holds an image name, not text: the picture shown when the session has no
// portrait address.
const QString kPlaceholder = QStringLiteral("But_PerCenter.png");
constexpr int kPortraitSide = 30;

// Portrait thumbnails already fetched, by address, for the portrait row
// filled again on every reload.
QHash<QString, QImage> &portraitCache()
{
    // A function-local static, so every page instance shares it and it lasts for the whole
    // process; nothing in this file removes entries.
    static QHash<QString, QImage> cache;
    return cache;
}

// The address whose picture the portrait view waits for or shows.
const char *const kWanted = "portraitWanted";

// The unscaled image goes into the "portrait" property, and portraitImage() reads it from there;
// the wanted address lets a late download check whether the view still waits for it. A null image
// clears the view, and the default empty address means the view waits for nothing.
void showPortrait(QLabel *view, const QImage &image, const QString &wanted = QString())
{
    if (image.isNull())
        view->clear();
    else
        view->setPixmap(
            QPixmap::fromImage(image.scaled(view->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    view->setProperty("portrait", image);
    view->setProperty(kWanted, wanted);
}

} // namespace

PersonalInfoViewController::PersonalInfoViewController(QWidget *parent) : BaseViewController(parent)
{
    AccountImages::registerImages();
}

PersonalInfoViewController::~PersonalInfoViewController() = default;

// The session must be set before InitData, because the name row reads it, and the rows must exist
// before AddTableView, whose reload makes one cell per row.
void PersonalInfoViewController::viewDidLoad()
{
    navigationItem()->setTitle(QStringLiteral("个人信息"));
    paintBackground(this);

    Common::SetBackButton(this, &PersonalInfoViewController::BackToPre);

    m_session = &Helper::shareHelper();
    InitData();
    AddTableView();
}

void PersonalInfoViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // Rows exist by now, so on each appearance only the phone lookup runs again.
    InitData();
}

void PersonalInfoViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    if (m_table)
        m_table->setGeometry(rect());
}

void PersonalInfoViewController::InitData()
{
    // The list is built only once, so later calls cannot overwrite a phone row that an answer has
    // already filled; the name is taken from the session at that first build.
    if (!m_rowsMade) {
        m_rowsMade = true;
        m_rows = {
            Row{{kTitle, QStringLiteral("头像")}, {kDetail, kPlaceholder}},
            Row{{kTitle, QStringLiteral("姓名")}, {kDetail, m_session ? m_session->userName.text() : QString()}},
            Row{{kTitle, QStringLiteral("手机号")}, {kDetail, QString()}},
        };
    }
    requestPhone();
}

void PersonalInfoViewController::AddTableView()
{
    // Deleting the old table also deletes its cells, which are its children; clearing the list
    // makes reloadData build fresh ones.
    delete m_table;
    m_cells.clear();
    // Grouped look: white rows on the grouped background, a 1-point header.
    m_table = new QWidget(this);
    m_table->setObjectName(QStringLiteral("PITableView"));
    paintBackground(m_table, QColor(239, 239, 244));
    m_table->setGeometry(rect());
    m_tableLayout = new QVBoxLayout(m_table);
    m_tableLayout->setContentsMargins(0, 1, 0, 0);
    m_tableLayout->setSpacing(0);
    // The stretch is added first, and each row is inserted at its own index ahead of it, so the
    // rows stay at the top of the table.
    m_tableLayout->addStretch();
    m_table->show();
    reloadData();
}

void PersonalInfoViewController::reloadData()
{
    if (!m_table)
        return;
    // The rows are made once and filled again in place on every reload (a
    // lookup's answer, a new portrait): they never move, and a press on one
    // while an answer comes stays with it.
    if (m_cells.size() != m_rows.size()) {
        // Right after AddTableView the list is empty while there are three rows, so this branch
        // builds all three cells.
        for (PersonalInfoCell *cell : std::as_const(m_cells)) {
            m_tableLayout->removeWidget(cell);
            cell->hide();
            cell->deleteLater();
        }
        m_cells.clear();
        for (int row = 0; row < m_rows.size(); ++row) {
            auto *cell = new PersonalInfoCell(m_table);
            cell->setObjectName(QStringLiteral("PersonalInf"));
            cell->textLabel()->setFont(Common::pixelFont(18));
            // Only row 0 gets a 30 by 30 picture as its accessory, which hides that row's detail
            // text.
            if (row == 0) {
                auto *image = new QLabel;
                image->setGeometry(0, 0, kPortraitSide, kPortraitSide);
                image->setFixedSize(kPortraitSide, kPortraitSide);
                cell->setAccessoryView(image);
            } else {
                cell->detailTextLabel()->setFont(Common::pixelFont(18));
            }
            // The row index is captured by value, so each cell reports its own row.
            connect(cell, &PersonalInfoCell::clicked, this, [this, row] { tableView_didSelectRow(row); });
            m_tableLayout->insertWidget(row, cell);
            cell->show();
            m_cells.append(cell);
        }
    }
    // Falls back to the table's height while the page reports zero.
    const int h = height() > 0 ? height() : m_table->height();
    for (int row = 0; row < m_cells.size(); ++row) {
        PersonalInfoCell *cell = m_cells[row];
        // With a page height of 600, the portrait row is 72 pixels high and the other rows
        // int(49.8) = 49.
        cell->setFixedHeight(int(h * (row == 0 ? kPortraitRowFactor : kRowFactor)));
        cell->textLabel()->setText(m_rows[row].value(kTitle));
        if (row == 0)
            loadPortrait(cell);
        else
            cell->detailTextLabel()->setText(m_rows[row].value(kDetail));
    }
}

PersonalInfoCell *PersonalInfoViewController::cellForRow(int row) const
{
    return row >= 0 && row < m_cells.size() ? m_cells[row] : nullptr;
}

QImage PersonalInfoViewController::portraitImage() const
{
    PersonalInfoCell *cell = cellForRow(0);
    return cell && cell->accessoryView() ? cell->accessoryView()->property("portrait").value<QImage>() : QImage();
}

void PersonalInfoViewController::loadPortrait(PersonalInfoCell *cell)
{
    // The cast holds because reloadData gave row 0 a QLabel accessory.
    auto *view = static_cast<QLabel *>(cell->accessoryView());
    const QString thumb = m_session ? m_session->thumbPortraitUrl.text() : QString();
    // The check uses the full portrait address, but the download below uses the thumbnail address;
    // with no address, the placeholder is looked up by the image name kept in row 0's detail.
    if (!m_session || m_session->portraitUrl.text().isEmpty()) {
        showPortrait(view, Common::imageNamed(m_rows.value(0).value(kDetail)));
        return;
    }
    if (const auto cached = portraitCache().constFind(thumb); cached != portraitCache().cend()) {
        showPortrait(view, *cached, thumb);
        return;
    }
    // Nothing is shown until the picture has come.
    showPortrait(view, QImage(), thumb);
    // Only web addresses: an address from the server never reads local files.
    const QUrl url(thumb);
    // A "file" address or any other non-web scheme returns here and leaves the view empty.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return;
    // The view can be destroyed before the answer arrives; the guard then becomes null and the
    // picture is only cached.
    QPointer<QLabel> target(view);
    RequestOperation::get(url)
        ->setMaxBodySize(ImageCache::maxBodyBytes) // a picture, not a JSON reply
        ->onSuccess([target, thumb](RequestOperation *, const QByteArray &body) {
            QImage image;
            // A body that does not decode as an image is neither cached nor shown, and the view
            // stays empty.
            if (!image.loadFromData(body))
                return;
            // The picture is cached even when no view wants it any more, so a later reload finds
            // it.
            portraitCache().insert(thumb, image);
            // A view that wants another picture by now keeps it.
            if (target && target->property(kWanted).toString() == thumb)
                showPortrait(target, image, thumb);
        })
        ->onFailure([](RequestOperation *, const RequestError &error) {
            // A failed download is only logged, and the view stays empty.
            qCInfo(lcPersonal) << "portrait not loaded:" << error.localizedDescription;
        })
        ->start();
}

void PersonalInfoViewController::tableView_didSelectRow(int row)
{
    // Row 1, the name, has no action.
    if (row == 0)
        PicPicker();
    else if (row == 2)
        BandingPhone();
}

void PersonalInfoViewController::requestPhone()
{
    if (!m_session)
        return;
    QPointer<PersonalInfoViewController> self(this);
    RequestOperation::get(ApiUrl::action(QStringLiteral("TeacherInfo"), QStringLiteral("getCellPhone")).url())
        ->setOwner(this)
        ->onSuccess([self](RequestOperation *op, const QByteArray &body) {
            // A page destroyed before the answer arrives, or an empty body, ends the handler
            // without any change.
            if (!self || body.isEmpty())
                return;
            const auto reply = Reply::textJson(body, op->contentType());
            // Any outcome other than success leaves the phone row as it was.
            if (ReplyHandler::check(reply) != ReplyHandler::Outcome::Success)
                return;
            const QString phone = jsonText(Reply::object(reply).value(QStringLiteral("cellPhone")));
            // The stored number can be empty; the row then shows the unbound text instead.
            self->m_bandPhone = phone;
            // The phone row is the last of the three rows.
            if (!self->m_rows.isEmpty())
                self->m_rows.last() =
                    Row{{kTitle, QStringLiteral("手机号")}, {kDetail, phone.isEmpty() ? kUnbound : phone}};
            self->reloadData();
        })
        ->onFailure([](RequestOperation *, const RequestError &error) { ReplyHandler::showTransportFailure(error); })
        ->start();
}

void PersonalInfoViewController::PicPicker()
{
    // A single selection with a cancel button; this page, as the delegate, receives either the
    // chosen asset or the cancel.
    auto *picker = new PhotoPickerController;
    picker->setAllowsMultipleSelection(false);
    picker->setShowsCancelButton(true);
    picker->setDelegate(this);
    m_picker = picker;

    // A new library handle and crop editor for each opening; the editor
    // lives with the picker until it is pushed onto it.
    m_picLib = std::make_unique<PhotoLibrary>();
    // Parented to the picker, so an editor that is never pushed is destroyed together with it.
    auto *editor = new DemoImageEditor(picker);
    editor->hide();
    QPointer<PersonalInfoViewController> self(this);
    // The callback reaches the page only through the guard, so a crop finished after the page is
    // gone does nothing.
    editor->setDoneCallback([self](const QImage &image, bool cancelled) {
        if (self)
            self->editorDone(image, cancelled);
    });
    m_editor = editor;

    presentViewController(picker, true);
}

void PersonalInfoViewController::imagePickerControllerDidSelectAssets(PhotoPickerController *picker,
                                                                      const QList<Asset> &assets, bool)
{
    // Also returns when the picker was not opened through PicPicker, so there is no library handle
    // or editor.
    if (assets.isEmpty() || !m_picLib || !m_editor)
        return;
    const QImage full = assets.first().fullImage();
    // The full picture comes from the chosen asset, while the library lookup by its address
    // supplies the preview thumbnail; if the lookup fails, the editor is not shown and the picker
    // stays open.
    const std::optional<Asset> asset = m_picLib->assetForUrl(assets.first().url());
    if (!asset) {
        qCWarning(lcPersonal) << "Failed to get asset from library";
        return;
    }
    m_editor->setSourceImage(full);
    m_editor->setPreviewImage(asset->aspectRatioThumbnail());
    m_editor->reset(false);
    // The editor takes the whole screen, with its own buttons.
    m_editor->setPrefersNavigationBarHidden(true);
    picker->pushViewController(m_editor, true);
}

void PersonalInfoViewController::imagePickerControllerDidCancel(PhotoPickerController *picker)
{
    picker->dismissViewController(true);
}

void PersonalInfoViewController::editorDone(const QImage &image, bool cancelled)
{
    // The upload starts and reloadData runs at once, so the row shows the old picture until the
    // answer's new addresses trigger another reload.
    if (!cancelled) {
        UpLoadImage(image);
        reloadData();
    }
    // The picker is dismissed both after a crop and after a cancel in the editor.
    if (m_picker)
        m_picker->dismissViewController(true);
}

void PersonalInfoViewController::UpLoadImage(const QImage &image)
{
    // The crop is encoded as PNG into memory before it is sent.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    const QUrl url = ApiUrl::action(QStringLiteral("Common"), QStringLiteral("submitPortraitFile"))
                         .literal(QStringLiteral("&useUploadFile=1"))
                         .url();
    // Input stays off until the success handler turns it back on for a page that still exists.
    setUserInteractionEnabled(false);
    ProgressHUD::showWithStatus(QStringLiteral("正在上传头像"));
    QPointer<PersonalInfoViewController> self(this);
    RequestOperation::uploadFile(url, png, QStringLiteral("img.jpg"), QStringLiteral("image/jpeg"))
        ->setOwner(this)
        ->onSuccess([self](RequestOperation *op, const QByteArray &body) {
            if (self)
                self->setUserInteractionEnabled(true);
            const auto reply = Reply::textJson(body, op->contentType());
            // The code is read before the outcome check so the error cases below can show it;
            // without a parsed reply it is empty.
            const QString code = reply ? Reply::errorCode(*reply).text : QString();
            // The overlay goes before any alert; errors replace it below.
            ProgressHUD::dismiss();
            switch (ReplyHandler::checkText0(reply)) {
            case ReplyHandler::Outcome::Success: {
                const QJsonObject answer = Reply::object(reply);
                Helper &session = Helper::shareHelper();
                // The shared session is updated even when the page is gone, and the "refreshpic"
                // notification below tells other listeners.
                session.portraitUrl = jsonText(answer.value(QStringLiteral("portraitUrl")));
                session.thumbPortraitUrl = jsonText(answer.value(QStringLiteral("thumbPortraitUrl")));
                if (self)
                    self->reloadData();
                NotificationCenter::defaultCenter().post(QStringLiteral("refreshpic"));
                break;
            }
            case ReplyHandler::Outcome::OtherCode:
            case ReplyHandler::Outcome::NotJson:
                ProgressHUD::showErrorWithStatus(code);
                break;
            // These outcomes show nothing here.
            case ReplyHandler::Outcome::SignedInElsewhere:
            case ReplyHandler::Outcome::ServerError:
                break;
            }
        })
        ->onFailure([self](RequestOperation *, const RequestError &error) {
            ReplyHandlerUi::showTransportFailure(error, self.data());
        })
        ->start();
}

void PersonalInfoViewController::BandingPhone()
{
    // Counts as bound only when the lookup has answered with a non-empty number other than the
    // unbound text; before any answer, the binding page opens.
    const bool bound = m_bandPhone && !m_bandPhone->isEmpty() && *m_bandPhone != kUnbound;
    if (!navigationController())
        return;
    if (bound) {
        auto *page = new ChangePhoneViewController;
        // The change page receives the current number.
        page->OldPhone(*m_bandPhone);
        navigationController()->pushViewController(page, true);
    } else {
        navigationController()->pushViewController(new BandPhoneViewController, true);
    }
}

void PersonalInfoViewController::BackToPre()
{
    if (navigationController())
        navigationController()->popViewController(true);
}
