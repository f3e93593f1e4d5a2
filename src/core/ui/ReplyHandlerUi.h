#pragma once
#include "core/ReplyHandler.h"

class BaseViewController;

// Shows the reply handler's texts with the alert view and the progress overlay.
namespace ReplyHandlerUi {

// Installs the alert/overlay sink (once; the app and screen tests call it).
void install();

// A transport failure on a screen that switched its touches off.
void showTransportFailure(const RequestError &error, BaseViewController *unlock);

} // namespace ReplyHandlerUi
