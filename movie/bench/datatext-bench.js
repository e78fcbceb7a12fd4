#!/usr/bin/env node
// Opening, moving through and saving data texts as large as a data file may be, against a
// small selection a user saved (the floor), side by side and alternated: each run of each
// text in a fresh process, which loads the text into a session, words the message the page
// shows about it, visits every step as the page does (status of each step, the first
// available option chosen), and takes the data text as Save does. Prints the median time
// of that work and the largest peak memory (maxRSS of the process) per text.
//
//   node movie/bench/datatext-bench.js [--runs N]      (default 5)
// Goals: every text within 1 s and 600 MB.
'use strict';

const { spawnSync } = require('child_process');
const Catalog = require('../src/js/catalog.js');
const DataText = require('../src/js/datatext.js');
const { Session } = require('../src/js/session.js');
const { afterChange } = require('../src/js/messages.js');
const I = require('../src/js/i18n.js');
const Huge = require('./huge-texts.js');
const { exampleCatalog } = require('../test/helpers.js');

// [name, make()]: only the text a run needs is made in its process.
function texts(cat) {
    const ex = cat.examples[0];
    const floor = () =>
        DataText.serialize(cat, {
            choices: ex.choices,
            reqs: { load: 8, speed: 300, orientation: 'V' },
            notes: 'for the line 3 conveyor',
        });
    return [
        ['a saved selection (floor)', floor],
        ['the same, catalog 2.1', () => floor().replace('version="2.2"', 'version="2.1"')],
        ['a selection spaced out to 4 MiB', () => Huge.padded()],
        ...Huge.MAKERS,
    ];
}

// The work on one text; returns what the page would say.
function work(cat, text) {
    const s = new Session(cat);
    let message = null;
    s.onChange((ev) => (message = afterChange(message, ev)));
    const res = s.load(text);
    const words = message ? I.messageText(cat, message, 'en') : null;
    for (const step of cat.steps) {
        s.status(step.id);
        const first = (step.options || []).find(
            (o) => Catalog.optionStatus(cat, s.sel, step.id, o.id).available,
        );
        if (first) s.choose(step.id, first.id);
    }
    const saved = s.data();
    return {
        taken: res.ok,
        kind: res.ok ? 'opened' : res.error.kind + (res.error.what ? ' ' + res.error.what : ''),
        words,
        saved: saved.length,
    };
}

function one(index) {
    const cat = exampleCatalog();
    const text = texts(cat)[index][1]();
    const start = process.hrtime.bigint();
    const r = work(cat, text);
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    process.stdout.write(
        JSON.stringify({
            ms,
            bytes: text.length,
            maxRssKib: process.resourceUsage().maxRSS,
            kind: r.kind,
        }) + '\n',
    );
}

function main() {
    const args = process.argv.slice(2);
    if (args[0] === '--one') return one(Number(args[1]));
    const runs = args[0] === '--runs' ? Number(args[1]) : 5;
    const cat = exampleCatalog();
    const list = texts(cat);
    const results = list.map(() => []);
    for (let r = 0; r < runs; r++) {
        for (let i = 0; i < list.length; i++) {
            const p = spawnSync(process.execPath, [__filename, '--one', String(i)], {
                encoding: 'utf8',
                maxBuffer: 1 << 20,
            });
            if (p.status !== 0) throw new Error(`${list[i][0]}: ${p.stderr}`);
            results[i].push(JSON.parse(p.stdout));
        }
    }
    const median = (v) => {
        const s = [...v].sort((a, b) => a - b);
        return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
    };
    const floorMs = median(results[0].map((x) => x.ms));
    console.log(`median of ${runs} alternated runs; goal: under 1000 ms and 600 MB each`);
    console.log(
        [
            'text'.padEnd(40),
            'bytes'.padStart(9),
            'ms'.padStart(8),
            'x floor'.padStart(8),
            'peak MB'.padStart(8),
            '  result',
        ].join(''),
    );
    let ok = true;
    list.forEach(([name], i) => {
        const ms = median(results[i].map((x) => x.ms));
        const mb = Math.max(...results[i].map((x) => x.maxRssKib)) / 1024;
        if (ms >= 1000 || mb >= 600) ok = false;
        console.log(
            [
                name.padEnd(40),
                String(results[i][0].bytes).padStart(9),
                ms.toFixed(1).padStart(8),
                (ms / floorMs).toFixed(1).padStart(8),
                mb.toFixed(0).padStart(8),
                '  ' + results[i][0].kind,
            ].join(''),
        );
    });
    console.log(ok ? 'all within the goals' : 'SOME TEXT MISSES A GOAL');
    process.exitCode = ok ? 0 : 1;
}

main();
