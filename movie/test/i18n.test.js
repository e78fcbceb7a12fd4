'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { exampleCatalog } = require('./helpers.js');

const I18N = path.join(__dirname, '..', 'src', 'js', 'i18n.js');
function freshI18n() {
    delete require.cache[require.resolve(I18N)];
    return require(I18N);
}

test('both languages have every text', () => {
    const I = freshI18n();
    assert.deepEqual(Object.keys(I.TEXTS.ja).sort(), Object.keys(I.TEXTS.en).sort());
});

// Read from the sources: a text no code asks for, or a kind worded that no module makes,
// is dead weight a translator still has to keep up.
test('every text is asked for and every kind worded is made somewhere', () => {
    const fs = require('fs');
    const dir = path.join(__dirname, '..', 'src');
    const read = (f) => fs.readFileSync(f, 'utf8');
    const i18nSource = read(I18N);
    // The tables themselves do not count as a use of their keys.
    const tablesAt = i18nSource.indexOf('const TEXTS');
    const tablesEnd = i18nSource.indexOf('\n    };', tablesAt);
    assert.ok(tablesAt > 0 && tablesEnd > tablesAt);
    const i18nCode = i18nSource.slice(0, tablesAt) + i18nSource.slice(tablesEnd);
    const others = fs
        .readdirSync(path.join(dir, 'js'))
        .filter((f) => f.endsWith('.js') && f !== 'i18n.js')
        .map((f) => read(path.join(dir, 'js', f)))
        .concat(
            fs
                .readdirSync(dir)
                .filter((f) => f.endsWith('.html'))
                .map((f) => read(path.join(dir, f))),
        )
        .join('\n');
    const I = freshI18n();
    const quoted = (name) => new RegExp('[\'"`]' + name + '[\'"`]');
    const unasked = Object.keys(I.TEXTS.en).filter((k) => !quoted(k).test(i18nCode + others));
    assert.deepEqual(unasked, []);
    const worded = new Set([...i18nCode.matchAll(/case '([A-Za-z]+)':/g)].map((m) => m[1]));
    const made = new Set([...others.matchAll(/kind: '([A-Za-z]+)'/g)].map((m) => m[1]));
    assert.deepEqual(
        [...worded].filter((k) => !made.has(k)),
        [],
    );
});

test('any locale works, LANG=C included', async (t) => {
    await t.test('language tags', () => {
        const I = freshI18n();
        for (const [tag, lang] of [
            ['C', 'en'],
            ['POSIX', 'en'],
            ['', 'en'],
            [undefined, 'en'],
            ['ja', 'ja'],
            ['ja-JP', 'ja'],
            ['ja_JP.UTF-8', 'ja'],
            ['en-GB', 'en'],
            ['jam', 'en'],
        ]) {
            assert.equal(I.pickLanguage(tag), lang, String(tag));
        }
    });
    await t.test('an Intl that rejects every locale', () => {
        const saved = globalThis.Intl;
        const reject = () => {
            throw new RangeError('Incorrect locale information provided');
        };
        globalThis.Intl = { NumberFormat: Object.assign(reject, { supportedLocalesOf: reject }) };
        try {
            const I = freshI18n();
            assert.equal(I.formatNumber(1500.5, 'en'), '1500.5');
            assert.equal(I.formatNumber(2, 'ja'), '2');
        } finally {
            globalThis.Intl = saved;
        }
    });
    await t.test('no Intl at all', () => {
        const saved = globalThis.Intl;
        delete globalThis.Intl;
        try {
            assert.equal(freshI18n().formatNumber(0.25, 'en'), '0.25');
        } finally {
            globalThis.Intl = saved;
        }
    });
});

test('reasons and reports read as sentences in both languages', () => {
    const I = freshI18n();
    const Catalog = require('../src/js/catalog.js');
    const cat = exampleCatalog();
    const st = Catalog.optionStatus(cat, { choices: { size: '25' }, reqs: {} }, 'stroke', '450');
    assert.equal(I.reasonText(cat, st.reasons[0], 'en'), 'This size offers strokes up to 400 mm.');
    assert.equal(
        I.reasonText(cat, st.reasons[0], 'ja'),
        'このサイズのストロークは 400 mm までです。',
    );
    const disc = Catalog.optionStatus(cat, { choices: {}, reqs: {} }, 'cable', '10');
    assert.equal(
        I.reasonText(cat, disc.reasons[0], 'en'),
        'Discontinued since catalog 2.0. Successor: R10 Robot cable 10 m',
    );
    for (const lang of ['en', 'ja']) {
        const text = I.loadErrorText(cat, { kind: 'newercatalog', version: '3.0' }, lang);
        assert.match(text, /3\.0/);
        assert.doesNotMatch(text, /\{\w+\}/, 'no placeholder left');
    }
});

test('computed figures keep three significant digits, whole numbers all of theirs', () => {
    const I = freshI18n();
    // Worked by hand: round to 3 significant digits unless the integer part is longer
    // (English groups thousands).
    for (const [n, text] of [
        [54.788, '54.8'],
        [1235, '1,235'],
        [1234.56, '1,235'],
        [12.5, '12.5'],
        [0.012345, '0.0123'],
        [99.96, '100'],
        [-3.14159, '-3.14'],
        [0, '0'],
    ]) {
        assert.equal(I.figure(n, 'en'), text, String(n));
    }
    assert.equal(I.figureWithUnit(54.788, 'N', 'en'), '54.8 N');
});

test('Japanese messages use full-width punctuation between name and reason', () => {
    const I = freshI18n();
    const cat = exampleCatalog();
    const Catalog = require('../src/js/catalog.js');
    const st = Catalog.optionStatus(cat, { choices: { size: '25' }, reqs: {} }, 'stroke', '450');
    const msg = {
        kind: 'dropped',
        dropped: [{ step: 'stroke', option: '450', reasons: st.reasons }],
    };
    for (const line of I.messageText(cat, msg, 'ja').lines) assert.doesNotMatch(line, /: /, line);
});
