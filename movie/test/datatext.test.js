'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const DataText = require('../src/js/datatext.js');
const { Session } = require('../src/js/session.js');
const { exampleCatalog } = require('./helpers.js');

const cat = exampleCatalog();

function wrap(version, choices, reqs = '', notes = '', code = 'TN') {
    return (
        '<BrennixSelection><XML_PARA_VER>1</XML_PARA_VER>' +
        `<catalog id="TARVOS-N" version="${version}"/><code>${code}</code>` +
        `<choices>${choices}</choices><requirements>${reqs}</requirements><notes>${notes}</notes></BrennixSelection>`
    );
}

test('round trip: reading a text and writing it again gives the same bytes', async (t) => {
    const selections = [
        ['complete example', { choices: cat.examples[0].choices, reqs: {}, notes: '' }],
        [
            'partial with requirements',
            {
                choices: { type: 'S', size: '32' },
                reqs: { load: 2.5, speed: 120, stroke: 400, orientation: 'H' },
                notes: '',
            },
        ],
        ['requirements only', { choices: {}, reqs: { load: 0.1 }, notes: '' }],
        ['notes only', { choices: {}, reqs: {}, notes: 'x' }],
        [
            'notes that need escaping',
            {
                choices: { type: 'G' },
                reqs: {},
                notes: 'a & b <c> "d" \'e\'\nline 2\t日本語 ｶﾅ 😀 ]]>',
            },
        ],
    ];
    for (const [what, sel] of selections) {
        await t.test(what, () => {
            const text = DataText.serialize(cat, sel);
            assert.ok(text.includes('XML_PARA_VER'));
            assert.match(text, /^[\x20-\x7e]*$/, 'only printable ASCII');
            const back = DataText.read(cat, text);
            assert.equal(back.ok, true, JSON.stringify(back.error));
            assert.equal(back.report, null);
            assert.equal(DataText.serialize(cat, back.sel), text);
            // And through the session, as the host drives it.
            const s = new Session(cat);
            s.load(text);
            assert.equal(s.data(), text);
        });
    }
});

test('the serialisation is fixed: order, escaping, empty elements', () => {
    const text = DataText.serialize(cat, {
        choices: { cable: 'R3', type: 'R' },
        reqs: { orientation: 'V', load: 12.5 },
        notes: 'Ä&\n',
    });
    assert.equal(
        text,
        `<BrennixSelection><XML_PARA_VER>1</XML_PARA_VER><catalog id="TARVOS-N" version="${cat.version}"/>` +
            '<code>TNR-?-?-?-?-?-?-R3</code><choices><choice step="type" option="R"/><choice step="cable" option="R3"/></choices>' +
            '<requirements><requirement id="load" unit="kg">12.5</requirement><requirement id="orientation">V</requirement></requirements>' +
            '<notes>&#xC4;&amp;&#xA;</notes></BrennixSelection>',
    );
    assert.equal(DataText.serialize(cat, { choices: {}, reqs: {}, notes: '' }), '');
});

test('a text from an older catalog opens with a report of every change', () => {
    const old = wrap(
        '2.0',
        '<choice step="type" option="R"/><choice step="size" option="25"/><choice step="lead" option="20"/>' +
            '<choice step="stroke" option="300"/><choice step="motor" option="S2"/><choice step="mounting" option="A"/>' +
            '<choice step="brake" option="B"/><choice step="cable" option="10"/>',
        '<requirement id="load" unit="kg">3</requirement>',
        'keep me',
    );
    const s = new Session(cat);
    const events = [];
    s.onChange((e) => events.push(e));
    const res = s.load(old);
    assert.equal(res.ok, true);
    assert.deepEqual(
        { from: res.report.from, to: res.report.to },
        { from: '2.0', to: cat.version },
    );
    const items = res.report.items.map((i) => [i.kind, i.step, i.option, i.successor]);
    assert.deepEqual(items, [
        ['replaced', 'motor', 'S2', 'M2'],
        ['replaced', 'cable', '10', 'R10'],
        ['invalid', 'lead', '20', undefined],
    ]);
    assert.equal(res.report.items[2].reasons[0].rule.id, 'size25-lead20');
    assert.deepEqual(s.sel.choices, {
        type: 'R',
        size: '25',
        stroke: '300',
        motor: 'M2',
        mounting: 'A',
        brake: 'B',
        cable: 'R10',
    });
    assert.equal(s.sel.notes, 'keep me');
    assert.equal(events.at(-1).type, 'load');
    assert.equal(events.at(-1).report, res.report);
    // Saved again it is a text of the current catalog, so the host sees a change.
    assert.ok(s.data().includes(`version="${cat.version}"`));
    assert.notEqual(s.data(), old);
});

test('withdrawn options and requirements of an older catalog are reported, not dropped silently', () => {
    const old = wrap(
        '1.0',
        '<choice step="type" option="R"/><choice step="motor" option="A0"/>',
        '<requirement id="duty" unit="%">50</requirement><requirement id="load" unit="lb">3</requirement>',
    );
    const res = new Session(cat).load(old);
    assert.equal(res.ok, true);
    assert.deepEqual(
        res.report.items.map((i) => [i.kind, i.step || i.req, i.option || i.why]),
        [
            ['removed', 'motor', 'A0'],
            ['reqdropped', 'duty', 'unknown'],
            ['reqdropped', 'load', 'unit'],
        ],
    );
    assert.equal(res.report.items[0].retired.label.en, 'AC servo 50 W');
});

test('a text that cannot be used is refused and the selection stays as it was', async (t) => {
    const current = (choices) => wrap(cat.version, choices, '', '', 'TNR-?-?-?-?-?-?-?');
    const cases = [
        ['empty', '', 'empty'],
        ['plain text', 'hello', 'foreign'],
        ['marker only', 'XML_PARA_VER', 'foreign'],
        ['other XML', '<invoke name="x"><XML_PARA_VER/></invoke>', 'foreign'],
        [
            'cut short',
            DataText.serialize(cat, { choices: { type: 'R' }, reqs: {}, notes: '' }).slice(0, -20),
            'foreign',
        ],
        ['with a DOCTYPE', '<!DOCTYPE x>' + current('<choice step="type" option="R"/>'), 'foreign'],
        ['bad entity', current('<choice step="type" option="R&bogus;"/>'), 'foreign'],
        ['another series', current('').replace('TARVOS-N', 'OTHER-X'), 'othercatalog'],
        [
            'a newer catalog',
            current('<choice step="type" option="R"/>').replace(
                `version="${cat.version}"`,
                'version="9.0"',
            ),
            'newercatalog',
        ],
        [
            'a newer data format',
            current('').replace('<XML_PARA_VER>1<', '<XML_PARA_VER>2<'),
            'newerformat',
        ],
        ['unknown option at this version', current('<choice step="type" option="Q"/>'), 'mismatch'],
        [
            'discontinued option at this version',
            current('<choice step="motor" option="S2"/>'),
            'mismatch',
        ],
        ['code that does not match', current('<choice step="type" option="S"/>'), 'mismatch'],
        [
            'a step twice',
            current('<choice step="type" option="R"/><choice step="type" option="R"/>'),
            'foreign',
        ],
    ];
    for (const [what, text, kind] of cases) {
        await t.test(what, () => {
            const s = new Session(cat);
            s.choose('type', 'G');
            s.setRequirement('load', '4');
            const before = s.data();
            const events = [];
            s.onChange((e) => events.push(e));
            const res = s.load(text);
            assert.equal(res.ok, false);
            assert.equal(res.error.kind, kind);
            assert.equal(s.data(), before);
            assert.deepEqual(
                events.map((e) => e.type),
                ['loadfailed'],
            );
            assert.equal(s.canUndo, true, 'history kept as well');
        });
    }
});

test('session: refused requirements change nothing; accepted ones drop what no longer fits; undo', () => {
    const s = new Session(cat);
    assert.equal(s.setRequirement('orientation', 'H').ok, true);
    for (const [step, opt] of Object.entries({
        type: 'R',
        size: '25',
        lead: '2',
        stroke: '100',
        motor: 'M1',
        brake: 'N',
    })) {
        assert.equal(s.choose(step, opt).ok, true, step);
    }
    const before = s.data();
    // [typed value, error kind]
    for (const [typed, kind] of [
        ['250', 'infeasible'],
        ['abc', 'number'],
        ['0', 'range'],
        ['1e3', 'number'],
    ]) {
        const res = s.setRequirement('load', typed);
        assert.equal(res.ok, false, typed);
        assert.equal(res.error.kind, kind, typed);
        assert.equal(s.data(), before, typed);
    }
    assert.ok(
        s
            .setRequirement('load', '250')
            .error.reasons.some((r) => r.rule && r.rule.id === 'payload-horizontal'),
    );
    assert.equal(s.choose('mounting', 'T').ok, false, 'size 25 has no trunnion');

    const res = s.setRequirement('orientation', 'V');
    assert.equal(res.ok, true);
    assert.deepEqual(
        res.dropped.map((d) => d.step + ':' + d.option),
        ['motor:M1', 'brake:N'],
    );
    assert.deepEqual(s.sel.choices, { type: 'R', size: '25', lead: '2', stroke: '100' });

    assert.equal(s.undo(), true);
    assert.equal(s.data(), before);
    s.reset();
    assert.equal(s.data(), '');
    assert.equal(s.undo(), true);
    assert.equal(s.data(), before);
    s.newSelection();
    assert.equal(s.data(), '');
    assert.equal(s.canUndo, false);
});

test('session: a typed code is applied only when every segment is right', () => {
    const s = new Session(cat);
    s.choose('type', 'G');
    const bad = s.applyCode('TNS-40-10-300-M2-F-B-R3');
    assert.equal(bad.ok, false);
    assert.deepEqual(s.sel.choices, { type: 'G' });
    const good = s.applyCode(cat.examples[1].code);
    assert.equal(good.ok, true);
    assert.deepEqual(s.sel.choices, cat.examples[1].choices);
    s.undo();
    assert.deepEqual(s.sel.choices, { type: 'G' });
});

test('fuzzed texts never make the reader throw, and taken ones write back stably', () => {
    const { run } = require('../fuzz/datatext-fuzz.js');
    const r = run(1500, 20261212);
    assert.equal(r.iterations, 1500);
});

test('selections made before the sizing requirements open and save as the same selection', async (t) => {
    // Texts written with catalog 2.1, which knew only load, speed, stroke and orientation,
    // and with 2.2, which knew acceleration, life and one load offset.
    const before = [
        [
            'complete with requirements',
            wrap(
                '2.1',
                '<choice step="type" option="R"/><choice step="size" option="40"/><choice step="lead" option="10"/><choice step="stroke" option="300"/><choice step="motor" option="M2"/><choice step="mounting" option="F"/><choice step="brake" option="B"/><choice step="cable" option="R3"/>',
                '<requirement id="load" unit="kg">8</requirement><requirement id="speed" unit="mm/s">300</requirement><requirement id="orientation">V</requirement>',
                'before',
                'TNR-40-10-300-M2-F-B-R3',
            ),
        ],
        [
            'partial, horizontal',
            wrap(
                '2.1',
                '<choice step="type" option="S"/><choice step="size" option="32"/>',
                '<requirement id="load" unit="kg">2.5</requirement><requirement id="stroke" unit="mm">400</requirement><requirement id="orientation">H</requirement>',
                '',
                'TNS-32-?-?-?-?-?-?',
            ),
        ],
        [
            'requirements only',
            wrap(
                '2.1',
                '',
                '<requirement id="speed" unit="mm/s">900</requirement>',
                '',
                'TN?-?-?-?-?-?-?-?',
            ),
        ],
        [
            'sized with catalog 2.2',
            wrap(
                '2.2',
                '<choice step="type" option="S"/><choice step="size" option="40"/><choice step="lead" option="10"/>',
                '<requirement id="load" unit="kg">5</requirement><requirement id="speed" unit="mm/s">200</requirement><requirement id="orientation">H</requirement><requirement id="accel" unit="m/s&#xB2;">1</requirement><requirement id="life" unit="km">5000</requirement><requirement id="overhang" unit="mm">100</requirement>',
                '',
                'TNS-40-10-?-?-?-?-?',
            ),
        ],
    ];
    // As the movie wrote them: empty elements in their short form.
    const canonical = (text) =>
        text.replace('<choices></choices>', '<choices/>').replace('<notes></notes>', '<notes/>');
    for (const [what, written] of before) {
        const text = canonical(written);
        await t.test(what, () => {
            const res = DataText.read(cat, text);
            assert.equal(res.ok, true, JSON.stringify(res.error));
            const from = text.match(/version="([\d.]+)"/)[1];
            assert.deepEqual(res.report, { from, to: cat.version, items: [] }, 'nothing changed');
            // The new requirements are simply not given.
            for (const id of ['offsetY', 'offsetZ', 'decel', 'dwell'])
                assert.equal(res.sel.reqs[id], undefined);
            if (from === '2.1')
                for (const id of ['accel', 'life', 'overhang'])
                    assert.equal(res.sel.reqs[id], undefined);
            assert.equal(
                DataText.serialize(cat, res.sel),
                text.replace(`version="${from}"`, `version="${cat.version}"`),
            );
        });
    }
    await t.test('a text saved now reads back byte for byte, also after a restart', () => {
        const s = new Session(cat);
        for (const [id, v] of Object.entries({
            load: '20',
            speed: '300',
            stroke: '400',
            orientation: 'V',
            accel: '2',
            life: '20000',
            overhang: '0',
        })) {
            assert.equal(s.setRequirement(id, v).ok, true, id);
        }
        assert.equal(s.applyCode('TNR-63-10-400-A2-A-B-0').ok, true);
        const text = s.data();
        assert.match(
            text,
            /<requirement id="accel" unit="m\/s&#xB2;">2<\/requirement><requirement id="life" unit="km">20000<\/requirement><requirement id="overhang" unit="mm">0<\/requirement>/,
        );
        const again = new Session(exampleCatalog());
        again.load(text);
        assert.deepEqual(again.sel, s.sel);
        assert.equal(again.data(), text);
    });
});

test('a text holding more than the catalog can mean is refused, however valid, and the selection stays', async (t) => {
    const Huge = require('../bench/huge-texts.js');
    const I = require('../src/js/i18n.js');
    const limits = DataText.limitsOf(cat);
    assert.deepEqual(limits, { choices: cat.steps.length, requirements: cat.requirements.length });
    // [what, text, what is too much, its limit]
    const cases = [
        ...Huge.examples().map(([name, text]) => {
            const what = /steps/.test(name)
                ? 'choices'
                : /requirements/.test(name)
                  ? 'requirements'
                  : /notes/.test(name)
                    ? 'notes'
                    : 'value';
            const limit = {
                choices: limits.choices,
                requirements: limits.requirements,
                notes: DataText.MAX_NOTES,
                value: DataText.MAX_NAME,
            }[what];
            return [name, text, what, limit];
        }),
        [
            'one step more than the catalog has',
            Huge.stepsGone(limits.choices + 1),
            'choices',
            limits.choices,
        ],
        [
            'one requirement more than it asks',
            Huge.unknownRequirements(limits.requirements + 1),
            'requirements',
            limits.requirements,
        ],
        [
            'notes one character too long',
            Huge.hugeValue('notes', DataText.MAX_NOTES + 1),
            'notes',
            DataText.MAX_NOTES,
        ],
        [
            'a value one character too long',
            Huge.hugeValue('requirement', DataText.MAX_NAME + 1),
            'value',
            DataText.MAX_NAME,
        ],
        [
            'too many at the current version',
            Huge.stepsGone(limits.choices + 1, cat.version),
            'choices',
            limits.choices,
        ],
    ];
    for (const [what, text, too, limit] of cases) {
        await t.test(what, () => {
            assert.ok(text.length <= Huge.FILE_LIMIT, 'fits in a data file');
            const s = new Session(cat);
            s.choose('type', 'G');
            s.setNotes('mine');
            const before = s.data();
            const events = [];
            s.onChange((e) => events.push(e));
            const res = s.load(text);
            assert.equal(res.ok, false);
            assert.deepEqual(res.error, { kind: 'toomuch', what: too, limit });
            assert.equal(s.data(), before);
            assert.deepEqual(
                events.map((e) => e.type),
                ['loadfailed'],
            );
            assert.equal(s.canUndo, true);
            for (const lang of ['en', 'ja']) {
                const words = I.loadErrorText(cat, res.error, lang);
                assert.ok(words.includes(I.formatNumber(limit, lang)), words);
                assert.doesNotMatch(words, /\{\w+\}/);
                assert.ok(
                    words.startsWith(I.text(lang, 'loadFailed')),
                    'said like any refused text',
                );
            }
        });
    }
});

test('a text at the limits opens, and its report names every change', async (t) => {
    const Huge = require('../bench/huge-texts.js');
    const { choices, requirements } = DataText.limitsOf(cat);
    const gone = Huge.stepsGone(choices);
    const unknown = Huge.unknownRequirements(requirements);
    const both = gone.replace(
        '<requirements></requirements>',
        /<requirements>.*<\/requirements>/.exec(unknown)[0],
    );
    // [what, text, changes reported]
    const cases = [
        ['as many steps as the catalog has, none of them still there', gone, choices],
        ['as many requirements as it asks, all unknown', unknown, requirements],
        ['both', both, choices + requirements],
        ['notes as long as they may be', Huge.hugeValue('notes', DataText.MAX_NOTES), 0],
        ['a value as long as it may be', Huge.hugeValue('requirement', DataText.MAX_NAME), 1],
        ['a selection spaced out to the size of a data file', Huge.padded(), 0],
    ];
    for (const [what, text, changes] of cases) {
        await t.test(what, () => {
            const res = new Session(cat).load(text);
            assert.equal(res.ok, true, JSON.stringify(res.error));
            assert.equal(res.report.items.length, changes);
        });
    }
});

test('a step or requirement named twice is not ours, whether or not the catalog still has it', () => {
    for (const [choices, reqs] of [
        ['<choice step="gone" option="A"/><choice step="gone" option="B"/>', ''],
        ['', '<requirement id="gone">1</requirement><requirement id="gone">2</requirement>'],
        ['<choice step="type" option="R" extra="1"/>', ''],
    ]) {
        const res = DataText.read(cat, wrap('2.1', choices, reqs));
        assert.equal(res.ok, false, choices + reqs);
        assert.equal(res.error.kind, 'foreign', choices + reqs);
    }
});

test('whose text it is comes first: too many choices of another series or a newer catalog say so', () => {
    const Huge = require('../bench/huge-texts.js');
    const many = Huge.stepsGone(100);
    assert.equal(
        DataText.read(cat, many.replace('TARVOS-N', 'OTHER-X')).error.kind,
        'othercatalog',
    );
    assert.equal(
        DataText.read(cat, many.replace('version="2.1"', 'version="9.0"')).error.kind,
        'newercatalog',
    );
});

test('notes are kept within what a text may hold, never cut inside a character', () => {
    const s = new Session(cat);
    // [typed, kept]
    const cases = [
        ['a'.repeat(DataText.MAX_NOTES + 500), 'a'.repeat(DataText.MAX_NOTES)],
        ['a'.repeat(DataText.MAX_NOTES - 1) + '😀', 'a'.repeat(DataText.MAX_NOTES - 1)],
        ['a'.repeat(DataText.MAX_NOTES - 2) + '😀', 'a'.repeat(DataText.MAX_NOTES - 2) + '😀'],
    ];
    for (const [typed, kept] of cases) {
        s.setNotes(typed);
        assert.equal(s.sel.notes, kept);
        const back = DataText.read(cat, s.data());
        assert.equal(back.ok, true, JSON.stringify(back.error));
        assert.equal(back.sel.notes, kept);
    }
});
