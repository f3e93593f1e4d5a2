// Hands the page the app's `bridge` once the channel is up. Runs at
// document creation; without a channel (a page the app does not trust)
// there is no bridge.
(function () {
    if (typeof qt === "undefined" || !qt.webChannelTransport || typeof QWebChannel === "undefined")
        return;
    new QWebChannel(qt.webChannelTransport, function (channel) {
        window.bridge = channel.objects.bridge;
        document.dispatchEvent(new Event("bridgeready"));
    });
})();
