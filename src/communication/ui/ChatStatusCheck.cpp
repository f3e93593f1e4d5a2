/*
 * Shows the signed-in-elsewhere alert only while the IM client reports KickedOffByOtherClient,
 * tagging it with kAlertTag so a delegate can tell it from its other alerts.
 */
#include "communication/ui/ChatStatusCheck.h"

#include "platform/ImKit.h"
#include "platform/ui/AlertView.h"

namespace ChatStatusCheck {

AlertView *showAlertIfSignedInElsewhere(AlertViewDelegate *screen)
{
    if (ImKit::shared().connectionStatus() != ImConnectionStatus::KickedOffByOtherClient)
        return nullptr;
    auto *alert =
        new AlertView(QStringLiteral("提示"), QStringLiteral("您的账号在其他终端登录,您已下线,是否重新登录！"), screen,
                      QStringLiteral("否"), {QStringLiteral("是")});
    alert->setTag(kAlertTag);
    alert->show();
    return alert;
}

} // namespace ChatStatusCheck
