#pragma once

class AlertViewDelegate;
class AlertView;

// The chat screens' check at every appearance: while the instant-messaging
// client reports that the account was signed in on another device, the
// screen shows the signed-in-elsewhere alert with itself as delegate.
namespace ChatStatusCheck {

constexpr int kAlertTag = 1;
// The alert shown, or null when the connection is not in that state.
AlertView *showAlertIfSignedInElsewhere(AlertViewDelegate *screen);

} // namespace ChatStatusCheck
