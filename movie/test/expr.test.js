'use strict';
// The bounds of an expression over intervals hold every value it takes at points
// inside them: checked at random points, for every operator and function.
const test = require('node:test');
const assert = require('node:assert/strict');
const Expr = require('../src/js/expr.js');
const { prng } = require('./helpers.js');

const EXPRESSIONS = [
    'a + b - c',
    '-a * b',
    'a / b',
    'c / (a + 10)',
    'a ^ 3',
    'b ^ 2',
    'abs(b) ^ (1/3)',
    'c ^ b',
    '2 ^ a',
    'floor(a * 2) / 2 + ceil(b) - round(c)',
    'min(a, b, 3) * max(b, c)',
    'abs(a - b)',
    'sqrt(c) + sqrt(b)',
    'interp(c, 0, 1.2, 1000, 0.8, 2000, 0.35, 3000, 0.1)',
    'interp(a, -5, b, 0, c, 5, 2)',
    'lookup(k, 2, a, 5, b, 10, c, 20, 7)',
    'floor((lookup(k, 2, 2100, 5, 2500, 10, 1900, 20, 1200) / (1.2 * c))^3 * k)',
    'c * (0.25 * (a + b)^3 + 0.5 * b^3 + 0.25 * abs(b - a)^3)^(1/3)',
];

test('the bounds of an expression hold every value it takes inside them', () => {
    const rand = prng(4242);
    const between = (lo, hi) => lo + (hi - lo) * rand();
    for (const text of EXPRESSIONS) {
        const e = Expr.compile(text);
        for (let run = 0; run < 200; run++) {
            const iv = {};
            for (const [name, lo, hi] of [
                ['a', -10, 10],
                ['b', -10, 10],
                ['c', 0, 3000],
            ]) {
                const x = between(lo, hi);
                const y = rand() < 0.2 ? x : between(lo, hi);
                iv[name] = [Math.min(x, y), Math.max(x, y)];
            }
            const keys = [2, 5, 10, 20];
            const k0 = keys[Math.floor(rand() * 4)];
            iv.k = rand() < 0.5 ? [k0, k0] : [k0, Math.max(k0, keys[Math.floor(rand() * 4)])];
            const [lo, hi] = e.bounds((n) => iv[n]);
            for (let s = 0; s < 20; s++) {
                const point = {};
                for (const n of ['a', 'b', 'c'])
                    point[n] =
                        s === 0 ? iv[n][0] : s === 1 ? iv[n][1] : between(iv[n][0], iv[n][1]);
                // k takes the keys within its interval only, as an option's attribute does.
                const ks = keys.filter((x) => x >= iv.k[0] && x <= iv.k[1]);
                point.k = ks[s % ks.length];
                const v = e.evaluate((n) => point[n]);
                if (Number.isNaN(v)) continue;
                const slack = 1e-9 * Math.max(1, Math.abs(v));
                assert.ok(
                    v >= lo - slack && v <= hi + slack,
                    `${text} = ${v} at ${JSON.stringify(point)}, outside [${lo}, ${hi}] for ${JSON.stringify(iv)}`,
                );
            }
        }
    }
});

test('bounds of what can only be no number are empty', () => {
    const none = (text, iv) => {
        const [lo, hi] = Expr.compile(text).bounds((n) => iv[n]);
        return !(lo <= hi);
    };
    assert.equal(none('lookup(k, 2, 1, 5, 2)', { k: [3, 4] }), true);
    assert.equal(none('sqrt(a)', { a: [-4, -1] }), true);
    assert.equal(none('lookup(k, 2, 1, 5, 2) + a', { k: [3, 4], a: [0, 1] }), true);
    assert.equal(none('lookup(k, 2, 1, 5, 2)', { k: [2, 5] }), false);
});

// A curve through points is as wide as its values over x's range, not as the y of
// the points around it: worked out by hand on the lines between them.
test('bounds of a curve through points follow its lines', () => {
    const curve = 'interp(c, 0, 1.2, 1000, 0.8, 2000, 0.35, 3000, y)';
    for (const [iv, want] of [
        // 0.8 + (0.35 - 0.8) * 0.8108
        [{ c: [1810.8, 1810.8], y: [0.1, 0.1] }, [0.43514, 0.43514]],
        // from 0.8 - 0.45 * 0.8 at 1800 to 0.8 - 0.45 * 0.5 at 1500
        [{ c: [1500, 1800], y: [0.1, 0.1] }, [0.44, 0.575]],
        // the point at 2000 lies inside
        [{ c: [1500, 2500], y: [0.1, 0.1] }, [0.225, 0.575]],
        // the last y anywhere from 0.1 to 0.3: at 2500 from 0.225 to 0.325
        [{ c: [2500, 2500], y: [0.1, 0.3] }, [0.225, 0.325]],
        // beyond the points, the y of the last
        [{ c: [3500, 4000], y: [0.1, 0.3] }, [0.1, 0.3]],
    ]) {
        const [lo, hi] = Expr.compile(curve).bounds((n) => iv[n]);
        const where = `${JSON.stringify(iv)}: [${lo}, ${hi}]`;
        assert.ok(Math.abs(lo - want[0]) < 1e-9 && Math.abs(hi - want[1]) < 1e-9, where);
    }
});

// Sums and differences whose operands reach no end: worked out by hand, an
// infinite sum of opposite signs can be anything.
test('bounds of sums and differences with unbounded operands', () => {
    const I = Infinity;
    for (const [text, iv, want] of [
        ['a + b', { a: [1, 3], b: [2, I] }, [3, I]],
        ['a + b', { a: [1, I], b: [-I, 2] }, [-I, I]],
        ['a - b', { a: [1, 3], b: [2, 5] }, [-4, 1]],
        ['a - b', { a: [-I, 0], b: [-I, 1] }, [-I, I]],
        ['a - b', { a: [I, I], b: [I, I] }, [-I, I]],
        ['a + b', { a: [-I, -I], b: [4, 4] }, [-I, -I]],
    ])
        assert.deepEqual(
            Expr.compile(text).bounds((n) => iv[n]),
            want,
            text,
        );
    const [lo, hi] = Expr.compile('a - b').bounds((n) => ({ a: [2, 1], b: [0, 1] })[n]);
    assert.ok(!(lo <= hi));
});

// Worked out over a grid at once, an expression gives at every point what it gives
// there alone: names vary along axes of their own or shared ones, or not at all.
test('an expression over a grid gives at each point its value there', () => {
    const rand = prng(77);
    // given() of a name that is one number (c) or none (z) everywhere.
    const TEXTS = [
        ...EXPRESSIONS,
        'given(c, a) + given(n, b)',
        'max(a, c, b) - min(c)',
        'given(z, b) * k - given(c, n)',
        '(a * k + b) ^ 2',
        // The same worked out twice, and constants that differ only in sign.
        'abs(a * k + b) + abs(a * k + b) * c - sqrt(abs(b + a * k))',
        '1 / (a * 0 + -0) - 1 / (a * 0 + 0) + 1 / (0 * a - 0)',
    ];
    // Each name reads some of the three axes. Axes of one point leave the others'
    // strides as they are, and the work runs on across them.
    const SHAPES = [
        [3, 2, 4],
        [3, 1, 4],
        [1, 2, 1],
    ];
    const AXES = { a: [0], b: [1, 2], c: [], k: [0, 2], n: [2], z: [] };
    const keys = [2, 5, 10, 20];
    for (const SIZES of SHAPES) {
        const [n0, n1, n2] = SIZES;
        for (const text of TEXTS) {
            const e = Expr.compile(text);
            for (let run = 0; run < 5; run++) {
                const value = {};
                const columns = {};
                for (const [name, dims] of Object.entries(AXES)) {
                    const count = dims.reduce((p, d) => p * SIZES[d], 1);
                    value[name] = Array.from({ length: count }, () =>
                        name === 'k'
                            ? keys[Math.floor(rand() * 4)]
                            : name === 'z' || (name === 'n' && rand() < 0.5)
                              ? NaN
                              : -10 + 3010 * rand() * (name === 'c' ? 1 : 0.01),
                    );
                    columns[name] = {
                        dims,
                        sizes: dims.map((d) => SIZES[d]),
                        data: Float64Array.from(value[name]),
                    };
                }
                const grid = {
                    dims: [0, 1, 2],
                    sizes: SIZES,
                    data: new Float64Array(n0 * n1 * n2),
                };
                const work = () =>
                    Expr.spread(
                        e.columns((n) => columns[n]),
                        grid,
                    );
                // As a limit's grid is worked out too: its columns in the scratch
                // buffer, an operation on the same columns given once.
                const all = run % 2 ? work() : Expr.scratch(() => Float64Array.from(work()));
                for (let i = 0; i < n0; i++)
                    for (let j = 0; j < n1; j++)
                        for (let l = 0; l < n2; l++) {
                            // Each name's own index at the point (i, j, l), its last axis fastest.
                            const at = { 0: i, 1: j, 2: l };
                            const point = {};
                            for (const [name, dims] of Object.entries(AXES)) {
                                let index = 0;
                                for (const d of dims) index = index * SIZES[d] + at[d];
                                point[name] = value[name][index];
                            }
                            const want = e.evaluate((n) => point[n]);
                            const got = all[(i * n1 + j) * n2 + l];
                            assert.ok(
                                Object.is(got, want) || Math.abs(got - want) <= 0,
                                `${text} over ${SIZES} at ${JSON.stringify(point)}: ${got} != ${want}`,
                            );
                        }
            }
        }
    }
});
