// The page's side of page_hub.cpp: the calls run on the main thread, where the page's script may
// listen under Module.vantelHub (the bare test page does not).
mergeInto(LibraryManager.library, {
  vantel_page_handled__proxy: 'sync',
  vantel_page_handled: function(command) {
    const hub = Module['vantelHub'];
    if (hub && hub.handled) hub.handled(command);
  },
  vantel_page_logging__proxy: 'sync',
  vantel_page_logging: function(on) {
    const hub = Module['vantelHub'];
    if (hub && hub.logging) hub.logging(on !== 0);
  },
  vantel_page_remembered__proxy: 'sync',
  vantel_page_remembered: function(path) {
    const hub = Module['vantelHub'];
    if (hub && hub.remembered) hub.remembered(UTF8ToString(path));
  },
  vantel_page_ended__proxy: 'sync',
  vantel_page_ended: function() {
    const hub = Module['vantelHub'];
    if (hub && hub.ended) hub.ended();
  },
});
