// The movie's side of the host contract, over window.brennix:
//   _level0.M_bLoadEndFlg            set to "true" once the requests below are answered
//   _level0.LoadSave.exFunc.nSave    "1": hand the whole selection to fsCommand, once
//   _level0.LoadSave.exFunc.nNew     "1": start an empty selection
//   _level0.LoadSave.exFunc.nLoad    a data text: replace the selection with it, then
//                                    answer loadResult "true" (taken) or "false" (refused)
//   _level0.LoadSave.exFunc.strFileName  the open document's file name, for the print
//   _level0.LoadSave.exFunc.strData  set by the movie to its data text after each change, so
//                                    the host holds the selection should the page be lost
//   checkNetworkEnable / setNetworkEnable   whether online documents may be offered
// The host keeps the same names in bridge/MovieContract.h; a test checks that both agree.
(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        (root.BX = root.BX || {}).contract = factory();
    }
})(typeof globalThis !== 'undefined' ? globalThis : this, function () {
    'use strict';

    const VAR_LOADED = '_level0.M_bLoadEndFlg';
    const VAR_SAVE = '_level0.LoadSave.exFunc.nSave';
    const VAR_NEW = '_level0.LoadSave.exFunc.nNew';
    const VAR_LOAD = '_level0.LoadSave.exFunc.nLoad';
    const VAR_FILE_NAME = '_level0.LoadSave.exFunc.strFileName';
    const VAR_DATA = '_level0.LoadSave.exFunc.strData';
    const CALL_CHECK_NETWORK = 'checkNetworkEnable';
    const CALL_SET_NETWORK = 'setNetworkEnable';
    const CALL_LOAD_RESULT = 'loadResult';
    const LOADED_VALUE = 'true';
    const CHECK_NETWORK =
        '<invoke name="' +
        CALL_CHECK_NETWORK +
        '" returntype="xml"><arguments></arguments></invoke>';
    function loadResult(taken) {
        return (
            '<invoke name="' +
            CALL_LOAD_RESULT +
            '" returntype="xml"><arguments><string>' +
            (taken ? 'true' : 'false') +
            '</string></arguments></invoke>'
        );
    }

    // app: { data(): string, newSelection(), load(text), setNetwork(bool) }, and optionally
    // onChange(fn) with current(): the data text as it stands, announced after changes.
    // Returns false when there is no host (the page runs on its own).
    function attach(bridge, app) {
        if (!bridge || typeof bridge.set !== 'function') return false;
        bridge.addCallback(CALL_SET_NETWORK, (answer) => {
            app.setNetwork(String(answer) === 'true');
            return '';
        });
        bridge.watch(VAR_SAVE, (value) => {
            if (String(value) !== '1') return;
            bridge.fsCommand(app.data(), '');
        });
        bridge.watch(VAR_NEW, (value) => {
            if (String(value) === '1') app.newSelection();
        });
        bridge.watch(VAR_LOAD, (value) => {
            // The host keeps the file as its document only when the text was taken.
            let taken = false;
            try {
                const result = app.load(value === undefined || value === null ? '' : String(value));
                taken = !!(result && result.ok);
            } catch (e) {
                taken = false;
            }
            bridge.externalCall(loadResult(taken));
        });
        if (typeof app.onChange === 'function') {
            // A burst of changes (a load, an undo of many steps) is announced once.
            let announcing = false;
            app.onChange((event) => {
                if (announcing || (event && event.type === 'loadfailed')) return;
                announcing = true;
                setTimeout(() => {
                    announcing = false;
                    bridge.set(VAR_DATA, app.current());
                }, 0);
            });
        }
        bridge.set(VAR_LOADED, LOADED_VALUE);
        bridge.externalCall(CHECK_NETWORK);
        return true;
    }

    // The app interface over a selection session. beforeData() lets the page commit
    // an edit still in progress: the host's menus do not take the focus from the page.
    function sessionApp(session, setNetwork, beforeData) {
        return {
            data: () => {
                if (beforeData) beforeData();
                return session.data();
            },
            newSelection: () => session.newSelection(),
            load: (text) => session.load(text),
            setNetwork: (on) => setNetwork(on),
            onChange: (fn) => session.onChange(fn),
            current: () => session.data(),
        };
    }

    return {
        attach,
        sessionApp,
        loadResult,
        VAR_LOADED,
        VAR_SAVE,
        VAR_NEW,
        VAR_LOAD,
        VAR_FILE_NAME,
        VAR_DATA,
        CALL_CHECK_NETWORK,
        CALL_SET_NETWORK,
        CALL_LOAD_RESULT,
        LOADED_VALUE,
        CHECK_NETWORK,
    };
});
