// The notice page's native function. Runs at document creation in the main
// frame, before the page's own scripts, and only where the app offers its
// channel (pages of the school's server): elsewhere nothing is defined.
(function () {
    if (typeof qt === "undefined" || !qt.webChannelTransport || typeof QWebChannel === "undefined")
        return;
    var bridge = null;
    var waiting = [];
    // Each flag as a 32-bit integer: a missing argument counts as 0.
    function int32(value) {
        return Number(value) | 0;
    }
    window.jsFunctionIsShowADDFabuDel = function (add, publish, remove) {
        var flags = [int32(add), int32(publish), int32(remove)];
        if (bridge)
            bridge.showButtons(flags[0], flags[1], flags[2]);
        else
            waiting.push(flags);
    };
    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects.bridge;
        window.bridge = bridge;
        waiting.forEach(function (flags) {
            bridge.showButtons(flags[0], flags[1], flags[2]);
        });
        waiting = [];
    });
})();
