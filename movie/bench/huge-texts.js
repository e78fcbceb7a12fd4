// Data texts that are valid XML of the selection format and as large as a data file may be
// (4 MiB), but hold far more than a catalog can mean: many steps that no longer exist, many
// unknown requirements, one enormous value. Shared by the tests and the data-text benchmark.
'use strict';

const FILE_LIMIT = 4 * 1024 * 1024; // the host opens no larger data file
const ROOM = FILE_LIMIT - 64; // the file's own header and digest

function wrap(version, choices, reqs, notes) {
    return (
        '<BrennixSelection><XML_PARA_VER>1</XML_PARA_VER>' +
        `<catalog id="TARVOS-N" version="${version}"/><code>TN?-?-?-?-?-?-?-?</code>` +
        `<choices>${choices}</choices><requirements>${reqs}</requirements><notes>${notes}</notes></BrennixSelection>`
    );
}

// As many of the parts made by part(i) as fit, at most count of them.
function repeat(count, part, room) {
    const parts = [];
    let size = 0;
    for (let i = 0; i < count; i++) {
        const p = part(i);
        if (size + p.length > room) break;
        parts.push(p);
        size += p.length;
    }
    return parts.join('');
}

const EMPTY = wrap('2.1', '', '', '').length;

// Choices of steps the catalog no longer has (count of them, or as many as fit).
function stepsGone(count = Infinity, version = '2.1') {
    return wrap(
        version,
        repeat(count, (i) => `<choice step="gone${i.toString(36)}" option="A"/>`, ROOM - EMPTY),
        '',
        '',
    );
}

// Requirements the catalog does not ask.
function unknownRequirements(count = Infinity, version = '2.1') {
    return wrap(
        version,
        '',
        repeat(count, (i) => `<requirement id="q${i.toString(36)}">1</requirement>`, ROOM - EMPTY),
        '',
    );
}

// One value of the given length (default: as long as fits): in the notes, as a requirement's
// value, or as a step's name.
function hugeValue(where, length = Infinity, version = '2.1') {
    const fixed = {
        notes: 0,
        requirement: '<requirement id="colour"></requirement>'.length,
        step: '<choice step="" option="A"/>'.length,
    }[where];
    const value = 'x'.repeat(Math.min(length, ROOM - EMPTY - fixed));
    if (where === 'notes') return wrap(version, '', '', value);
    if (where === 'requirement')
        return wrap(version, '', `<requirement id="colour">${value}</requirement>`, '');
    return wrap(version, `<choice step="${value}" option="A"/>`, '', '');
}

// A selection as large as a data file may be and still within what the catalog means: spaces
// between its elements, which a reader takes as they are.
function padded(length = ROOM) {
    const text = wrap(
        '2.1',
        '<choice step="type" option="R"/>',
        '<requirement id="load" unit="kg">8</requirement>',
        'padded',
    );
    const pad = ' '.repeat(Math.floor((length - text.length) / 3));
    return text
        .replace('<choices>', pad + '<choices>')
        .replace('<requirements>', pad + '<requirements>')
        .replace('<notes>', pad + '<notes>');
}

// The texts of the benchmark and the tests: [name, make()].
const MAKERS = [
    ['100,000 steps that no longer exist', () => stepsGone(100000)],
    ['steps that no longer exist, up to 4 MiB', () => stepsGone()],
    ['100,000 unknown requirements', () => unknownRequirements(100000)],
    ['unknown requirements, up to 4 MiB', () => unknownRequirements()],
    ['one 4 MB value in the notes', () => hugeValue('notes', 4000000)],
    ['one 4 MB requirement value', () => hugeValue('requirement', 4000000)],
    ['one 4 MB step name', () => hugeValue('step', 4000000)],
];

// [name, text]
function examples() {
    return MAKERS.map(([name, make]) => [name, make()]);
}

module.exports = {
    FILE_LIMIT,
    MAKERS,
    wrap,
    stepsGone,
    unknownRequirements,
    hugeValue,
    padded,
    examples,
};
