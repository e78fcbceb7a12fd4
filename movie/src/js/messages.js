// What the message area shows after a change of the selection. A message is kept as
// data ({ level, kind, ... }) and worded only when shown, so it follows the language.
(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        (root.BX = root.BX || {}).messages = factory();
    }
})(typeof globalThis !== 'undefined' ? globalThis : this, function () {
    'use strict';

    // Messages that speak about the change just made; the next change makes them stale.
    const ABOUT_LAST_CHANGE = new Set(['dropped', 'codeApplied', 'cleared', 'copied']);

    // The message after a session event, given the one shown before (or null).
    function afterChange(current, ev) {
        switch (ev.type) {
            case 'undo':
            case 'redo':
            case 'reset':
            case 'new':
                // The selection jumps to another state: nothing said before holds for it.
                return null;
            case 'load':
                return ev.report ? { level: 'warn', kind: 'report', report: ev.report } : null;
            case 'loadfailed':
                return { level: 'error', kind: 'loadfailed', error: ev.error };
            case 'code':
                return ev.cleared && ev.cleared.length
                    ? { level: 'info', kind: 'cleared', reqs: ev.cleared }
                    : { level: 'info', kind: 'codeApplied' };
            default:
                if (ev.dropped && ev.dropped.length)
                    return { level: 'info', kind: 'dropped', dropped: ev.dropped };
                return current && ABOUT_LAST_CHANGE.has(current.kind) ? null : current;
        }
    }

    return { afterChange };
});
