'use strict';
// Undo and redo, and what the message area says after each kind of change.
const test = require('node:test');
const assert = require('node:assert/strict');
const { Session } = require('../src/js/session.js');
const DataText = require('../src/js/datatext.js');
const { afterChange } = require('../src/js/messages.js');
const I = require('../src/js/i18n.js');
const { exampleCatalog } = require('./helpers.js');

const cat = exampleCatalog();

test('the undo and redo targets are what undo and redo bring back', () => {
    const s = new Session(cat);
    assert.equal(s.undoTarget, null);
    assert.equal(s.redoTarget, null);
    s.choose('type', 'R');
    s.setRequirement('load', '5');
    s.choose('size', '40');
    const seen = [];
    for (const step of ['undo', 'undo', 'redo', 'undo', 'undo', 'redo', 'redo', 'redo']) {
        const target = step === 'undo' ? s.undoTarget : s.redoTarget;
        const expected = target === null ? null : JSON.stringify(target);
        assert.equal(s[step](), target !== null);
        if (expected !== null) assert.equal(JSON.stringify(s.sel), expected);
        seen.push(JSON.stringify(s.sel.choices));
    }
    assert.equal(s.redoTarget, null);
    assert.deepEqual(s.sel.choices, { type: 'R', size: '40' });
    assert.ok(seen.includes('{}'), 'went back to the start on the way');
});

test('redo takes back what undo took back, until a new change', () => {
    const s = new Session(cat);
    assert.equal(s.canRedo, false);
    s.choose('type', 'R');
    s.choose('size', '40');
    s.setRequirement('load', '5');
    const done = JSON.stringify(s.sel);
    assert.equal(s.undo(), true);
    assert.equal(s.undo(), true);
    assert.deepEqual(s.sel.choices, { type: 'R' });
    assert.equal(s.canRedo, true);
    assert.equal(s.redo(), true);
    assert.equal(s.redo(), true);
    assert.equal(JSON.stringify(s.sel), done);
    assert.equal(s.redo(), false, 'nothing left to redo');

    // A change after an undo starts a new line: the undone change is gone for good.
    s.undo();
    s.choose('size', '63');
    assert.equal(s.canRedo, false);
    assert.equal(s.redo(), false);
    assert.equal(s.sel.choices.size, '63');

    // Redo survives reset (which can be undone) but not a new document or a load.
    s.reset();
    s.undo();
    assert.equal(s.canRedo, true);
    s.newSelection();
    assert.equal(s.canRedo, false);
    s.choose('type', 'S');
    const text = s.data();
    s.undo();
    s.load(text);
    assert.equal(s.canRedo, false);
    assert.equal(s.canUndo, false);
});

test('messages: each change says what it did, and nothing said before outlives a jump', () => {
    const s = new Session(cat);
    s.setRequirement('orientation', 'H');
    let msg = null;
    s.onChange((ev) => (msg = afterChange(msg, ev)));
    const title = (lang) => (msg ? I.messageText(cat, msg, lang).title : null);

    s.choose('type', 'R');
    s.choose('size', '25');
    s.choose('lead', '20'); // lead 20 is out on size 25; choose something that fits
    s.choose('lead', '10');
    assert.equal(msg, null);
    // A larger load drops lead 10 on size 25, and the message says so.
    s.setRequirement('load', '20');
    assert.equal(msg && msg.kind, 'dropped');
    assert.equal(title('en'), 'Cleared because no longer available: Lead (10 Lead 10 mm)');
    assert.equal(title('ja'), '選択できなくなったため解除しました：リード（10 リード 10 mm）');

    // Undo brings lead 10 back: the message about clearing it is gone with it.
    s.undo();
    assert.equal(s.sel.choices.lead, '10');
    assert.equal(msg, null);
    s.redo();
    assert.equal(msg, null, 'redo does not repeat an old message');

    // A message about the last change goes at the next change; other messages stay.
    s.undo();
    s.setRequirement('load', '20');
    assert.equal(msg.kind, 'dropped');
    const lead = s.status('lead').find((st) => st.available).option.id;
    s.choose('lead', lead);
    assert.equal(msg, null);
    msg = { level: 'warn', kind: 'report', report: { from: '1.0', to: '2.1', items: [] } };
    s.choose('motor', 'A2');
    assert.equal(msg.kind, 'report', 'a load report stays until dismissed');
    s.reset();
    assert.equal(msg, null, 'reset clears it');

    // Loading: a refused text says why; a good one replaces every message.
    s.load('<other/>');
    assert.equal(msg.kind, 'loadfailed');
    s.applyCode(cat.examples[0].code);
    assert.equal(msg.kind, 'codeApplied');
    const text = s.data();
    s.load(text);
    assert.equal(msg, null);
    msg = { level: 'error', kind: 'codeErrors', errors: [] };
    s.newSelection();
    assert.equal(msg, null);
});

test('Japanese texts use full-width punctuation and say what Decode does', () => {
    const ja = I.TEXTS.ja;
    assert.equal(ja.noticeLabel, 'ご注意：');
    assert.notEqual(ja.decode, '読込', '"読込" reads like opening a file');
    assert.equal(I.list(['A', 'B'], 'ja'), 'A、B');
    assert.equal(I.paren('x', 'ja'), '（x）');
    assert.equal(I.paren('x', 'en'), ' (x)');
    // Messages and labels built from pieces carry no half-width colon or comma.
    for (const [key, t] of Object.entries(ja)) {
        if (['paren', 'listSep', 'catalogVersion', 'printedOn', 'ok'].includes(key)) continue;
        assert.doesNotMatch(
            t.replace(/\{\w+\}/g, '').replace(/Ctrl\+[A-Z]/g, ''),
            /[:,;!?()]/,
            `${key}: ${t}`,
        );
    }
});

test('option labels keep their code even when the label holds the same number', () => {
    // [step, option, English, Japanese]
    const cases = [
        ['cable', '3', '3 Standard cable 3 m', '3 標準ケーブル 3 m'],
        ['cable', 'R3', 'R3 Robot cable 3 m', 'R3 ロボットケーブル 3 m'],
        ['lead', '10', '10 Lead 10 mm', '10 リード 10 mm'],
        ['type', 'R', 'R Rod type', 'R ロッドタイプ'],
        ['stroke', '300', '300 mm', '300 mm'],
    ];
    for (const [step, option, en, ja] of cases) {
        assert.equal(I.optionLabel(cat, step, option, 'en'), en);
        assert.equal(I.optionLabel(cat, step, option, 'ja'), ja);
    }
});

test('a text that opens without any change is handed back as it was, so the host sees no change', async (t) => {
    const head = (version) =>
        `<BrennixSelection><XML_PARA_VER>1</XML_PARA_VER><catalog id="TARVOS-N" version="${version}"/>`;
    const body =
        '<choices><choice step="type" option="S"/><choice step="size" option="32"/></choices>' +
        '<requirements><requirement id="load" unit="kg">2.5</requirement></requirements><notes>n</notes></BrennixSelection>';
    const older = head('2.1') + '<code>TNS-32-?-?-?-?-?-?</code>' + body;
    const spaced = (head('2.2') + ' <code>TNS-32-?-?-?-?-?-?</code>\n' + body).replace(
        '</choices>',
        '</choices>\n',
    );
    const migrated =
        head('2.0') +
        '<code>TNR</code><choices><choice step="type" option="R"/><choice step="motor" option="S2"/></choices><requirements/><notes/></BrennixSelection>';
    // [what, text, handed back unchanged]
    const cases = [
        ['an older catalog, nothing had to be changed', older, true],
        ['this catalog, spaced differently', spaced, true],
        ['an older catalog with a replaced option', migrated, false],
    ];
    for (const [what, text, same] of cases) {
        await t.test(what, () => {
            const s = new Session(cat);
            const res = s.load(text);
            assert.equal(res.ok, true, JSON.stringify(res.error));
            if (res.report) assert.equal(res.report.items.length === 0, same, 'the report agrees');
            assert.equal(s.data() === text, same);
            if (!same) return;
            const opened = s.sel;
            // A real change is one; taken back, the text is the opened one again.
            s.setNotes('changed');
            assert.notEqual(s.data(), text);
            assert.equal(DataText.read(cat, s.data()).sel.notes, 'changed');
            s.undo();
            assert.deepEqual(s.sel, opened);
            assert.equal(s.data(), text);
            s.newSelection();
            assert.equal(s.data(), '');
        });
    }
    await t.test('the report says nothing had to be changed', () => {
        const s = new Session(cat);
        const msg = afterChange(null, { type: 'load', report: s.load(older).report });
        assert.deepEqual(I.messageText(cat, msg, 'en').lines, ['Nothing had to be changed.']);
    });
});

test('a long migration report names its first changes and counts the rest', () => {
    const items = Array.from({ length: 100000 }, (_, i) => ({
        kind: 'stepremoved',
        step: 'gone' + i,
        option: 'A',
    }));
    const msg = { level: 'warn', kind: 'report', report: { from: '2.1', to: '2.2', items } };
    // [language, last line]
    for (const [lang, more] of [
        ['en', '… and 99,990 more.'],
        ['ja', '…ほか 99,990 件。'],
    ]) {
        const words = I.messageText(cat, msg, lang);
        assert.equal(words.lines.length, 1 + 10 + 1, lang);
        assert.equal(words.lines[1], I.text(lang, 'rptStepRemoved', { step: 'gone0', from: 'A' }));
        assert.equal(words.lines.at(-1), more);
    }
    const few = { ...msg, report: { ...msg.report, items: items.slice(0, 10) } };
    assert.equal(I.messageText(cat, few, 'en').lines.length, 11, 'ten changes are all named');
});

// What choosing would make is worked out without changing anything, and is what choosing
// then makes; after a change it is worked out for the new selection.
test('what a choice would make is what it makes, and asking changes nothing', () => {
    const Catalog = require('../src/js/catalog.js');
    // The engine's own answer, from the choices alone.
    const reference = (sel, stepId, optionId) => {
        const st = Catalog.optionStatus(cat, sel, stepId, optionId);
        if (!st.available) return null;
        const choices = { ...sel.choices, [stepId]: String(optionId) };
        return Catalog.revalidate(cat, { choices, reqs: sel.reqs }).choices;
    };
    const starts = [
        [],
        [['type', 'R']],
        [
            ['type', 'R'],
            ['size', '25'],
            ['lead', '2'],
            ['stroke', '50'],
            ['motor', 'M1'],
        ],
    ];
    let dropping = 0;
    for (const start of starts) {
        const s = new Session(cat);
        for (const [step, option] of start) assert.equal(s.choose(step, option).ok, true);
        const events = [];
        s.onChange((e) => events.push(e.type));
        for (const step of cat.steps) {
            for (const option of step.options) {
                const before = JSON.stringify(s.sel);
                const history = s.history.length;
                const would = s.wouldChoose(step.id, option.id);
                assert.equal(JSON.stringify(s.sel), before, 'asking changes nothing');
                assert.equal(s.history.length, history);
                assert.deepEqual(events, []);
                const expected = reference(s.sel, step.id, option.id);
                assert.equal(would.ok, expected !== null, step.id + ' ' + option.id);
                if (!would.ok) continue;
                assert.deepEqual(would.sel.choices, expected, step.id + ' ' + option.id);
                assert.deepEqual(
                    would.dropped.map((d) => d.step).sort(),
                    Object.keys(s.sel.choices)
                        .filter((id) => !(id in expected))
                        .sort(),
                );
                if (would.dropped.length) dropping++;
                assert.equal(s.wouldChoose(step.id, option.id), would, 'kept for this selection');
            }
        }
        // Choosing makes what was worked out, and the next answer is for the new selection.
        const step = cat.steps[start.length];
        const option = step.options.find((o) => s.wouldChoose(step.id, o.id).ok);
        const would = s.wouldChoose(step.id, option.id);
        assert.equal(s.choose(step.id, option.id).ok, true);
        assert.deepEqual(s.sel.choices, would.sel.choices);
        assert.deepEqual(events, ['choose']);
        assert.equal(s.wouldChoose(step.id, option.id).sel, s.sel, 'already chosen');
        assert.equal(s.undo(), true);
        assert.equal(JSON.stringify(s.sel.choices), JSON.stringify(Object.fromEntries(start)));
    }
    assert.ok(dropping > 0, 'some choice drops later ones');
});
