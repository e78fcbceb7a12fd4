// Fuzzes the movie's data-text reader: mutated selections, random markup and deep nesting.
// The reader must never throw, and a text it takes must write back as a text it reads the
// same way. Usage: node movie/fuzz/datatext-fuzz.js [iterations] [seed]
'use strict';
const DataText = require('../src/js/datatext.js');
const { Session } = require('../src/js/session.js');
const { exampleCatalog, prng } = require('../test/helpers.js');

function run(iterations, seed) {
    const cat = exampleCatalog();
    const rand = prng(seed);
    const pick = (list) => list[Math.floor(rand() * list.length)];
    const seeds = cat.examples.map((ex) => {
        const s = new Session(cat);
        s.applyCode(ex.code);
        s.setNotes('ノート & <notes>');
        return s.data();
    });
    const pieces = [
        '<',
        '>',
        '</',
        '/>',
        '&',
        '&amp;',
        '&#x0;',
        '&#xD800;',
        '"',
        "'",
        '=',
        ' ',
        '\n',
        'XML_PARA_VER',
        '<choice step="type" option="R"/>',
        '<a>',
        '</a>',
        '<!--',
        '<?x?>',
        '\u2028',
        '\uFFFF',
    ];
    let taken = 0;
    for (let i = 0; i < iterations; i++) {
        let text = pick(seeds);
        const edits = 1 + Math.floor(rand() * 6);
        for (let e = 0; e < edits; e++) {
            const at = Math.floor(rand() * (text.length + 1));
            switch (Math.floor(rand() * 5)) {
                case 0:
                    text = text.slice(0, at) + pick(pieces) + text.slice(at);
                    break;
                case 1:
                    text = text.slice(0, at) + text.slice(at + 1 + Math.floor(rand() * 20));
                    break;
                case 2:
                    text =
                        text.slice(0, at) +
                        String.fromCharCode(Math.floor(rand() * 0x10000)) +
                        text.slice(at + 1);
                    break;
                case 3: {
                    const n = Math.floor(rand() * 20000);
                    text = text.slice(0, at) + '<a>'.repeat(n) + text.slice(at);
                    break;
                }
                default:
                    text = text.slice(at) + text.slice(0, at);
                    break;
            }
        }
        let result;
        try {
            result = DataText.read(cat, text);
        } catch (err) {
            throw new Error(`reader threw on case ${i} (seed ${seed}): ${err && err.stack}`);
        }
        if (!result || typeof result.ok !== 'boolean') throw new Error(`no verdict on case ${i}`);
        if (result.ok) {
            taken++;
            const again = DataText.serialize(cat, result.sel);
            const back = DataText.read(cat, again);
            if (!back.ok || DataText.serialize(cat, back.sel) !== again) {
                throw new Error(`case ${i}: a taken text does not write back stably`);
            }
        }
    }
    return { iterations, taken };
}

if (require.main === module) {
    const iterations = Number(process.argv[2] || 100000);
    const seed = Number(process.argv[3] || Date.now() % 1e9);
    const started = Date.now();
    const r = run(iterations, seed);
    console.log(
        `datatext fuzz: ${r.iterations} texts, ${r.taken} taken, seed ${seed}, ${Date.now() - started} ms`,
    );
}

module.exports = { run };
