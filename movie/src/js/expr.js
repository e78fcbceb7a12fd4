// Small arithmetic expressions used by catalogs for derived values and limits.
// Grammar: numbers, names ("size.screwRoot", "stroke", "req.load", "derived.loadH"),
// + - * / ^ (power, right-associative), unary minus, parentheses and the functions
// min, max, floor, ceil, round, abs, sqrt, interp (a curve through points), lookup
// (a value from a table) and given (a value, or a stand-in where it is no number).
// Nothing else: a catalog must never be able to run code.
(function (root, factory) {
    if (typeof module === 'object' && module.exports) {
        module.exports = factory();
    } else {
        (root.BX = root.BX || {}).expr = factory();
    }
})(typeof globalThis !== 'undefined' ? globalThis : this, function () {
    'use strict';

    const FUNCTIONS = {
        min: { args: [1, Infinity], fn: (...a) => Math.min(...a) },
        max: { args: [1, Infinity], fn: (...a) => Math.max(...a) },
        floor: { args: [1, 1], fn: Math.floor },
        ceil: { args: [1, 1], fn: Math.ceil },
        round: { args: [1, 1], fn: Math.round },
        abs: { args: [1, 1], fn: Math.abs },
        sqrt: { args: [1, 1], fn: Math.sqrt },
        // interp(x, x1, y1, x2, y2, ...): straight lines between the points (x1 <
        // x2 < ...), the end values beyond them.
        interp: { args: [5, Infinity], pairs: true, fn: interp },
        // lookup(x, k1, v1, k2, v2, ...): the v of the k equal to x; no number else.
        lookup: { args: [3, Infinity], pairs: true, fn: lookup },
        // given(x, d): x where it is a number, else d. Names read only inside x are
        // optional: an expression does not wait for them.
        given: { args: [2, 2], fn: (x, d) => (Number.isFinite(x) ? x : d) },
    };

    function interp(x, ...points) {
        const n = points.length / 2;
        if (!(x > points[0])) return points[1];
        for (let i = 1; i < n; i++) {
            const x1 = points[2 * i];
            if (x <= x1) {
                const x0 = points[2 * i - 2];
                const y0 = points[2 * i - 1];
                return y0 + ((points[2 * i + 1] - y0) * (x - x0)) / (x1 - x0);
            }
        }
        return points[2 * n - 1];
    }

    function lookup(x, ...pairs) {
        for (let i = 0; i + 1 < pairs.length; i += 2)
            if (Math.abs(pairs[i] - x) < 1e-9) return pairs[i + 1];
        return NaN;
    }

    class ExprError extends Error {}

    // Intervals [lo, hi] holding every value an expression can take (other than no
    // number) when each name ranges over an interval; [Infinity, -Infinity] when it
    // can only be no number. Used to rule combinations out without trying them.
    const NONE = [Infinity, -Infinity];
    const ANY = [-Infinity, Infinity];
    const empty = (a) => !(a[0] <= a[1]);
    const INTERVALS = {
        min: (...a) =>
            a.some(empty)
                ? NONE
                : [Math.min(...a.map((x) => x[0])), Math.min(...a.map((x) => x[1]))],
        max: (...a) =>
            a.some(empty)
                ? NONE
                : [Math.max(...a.map((x) => x[0])), Math.max(...a.map((x) => x[1]))],
        floor: (a) => (empty(a) ? NONE : [Math.floor(a[0]), Math.floor(a[1])]),
        ceil: (a) => (empty(a) ? NONE : [Math.ceil(a[0]), Math.ceil(a[1])]),
        round: (a) => (empty(a) ? NONE : [Math.round(a[0]), Math.round(a[1])]),
        abs: (a) =>
            empty(a)
                ? NONE
                : a[0] >= 0
                  ? a
                  : a[1] <= 0
                    ? [-a[1], -a[0]]
                    : [0, Math.max(-a[0], a[1])],
        sqrt: (a) =>
            empty(a) || a[1] < 0 ? NONE : [Math.sqrt(Math.max(a[0], 0)), Math.sqrt(a[1])],
        // Along each line the curve lies between its values at the ends of x's
        // range and at the points within it. Where the points' x are not fixed,
        // between the y of every point. A little wider than the arithmetic, so that
        // rounding never leaves a value out.
        interp: (x, ...p) => {
            if (empty(x) || p.some(empty)) return NONE;
            const n = p.length / 2;
            if (!p.every((k, i) => i % 2 || k[0] === k[1]))
                return [
                    Math.min(...p.filter((v, i) => i % 2).map((v) => v[0])),
                    Math.max(...p.filter((v, i) => i % 2).map((v) => v[1])),
                ];
            const xs = Array.from({ length: n }, (v, i) => p[2 * i][0]);
            const ys = Array.from({ length: n }, (v, i) => p[2 * i + 1]);
            // The curve at one x, for the lowest and for the highest y.
            const at = (v) => {
                if (!(v > xs[0])) return ys[0];
                for (let i = 1; i < n; i++) {
                    if (v <= xs[i]) {
                        const w = (v - xs[i - 1]) / (xs[i] - xs[i - 1]);
                        const lo = ys[i - 1][0] + (ys[i][0] - ys[i - 1][0]) * w;
                        const hi = ys[i - 1][1] + (ys[i][1] - ys[i - 1][1]) * w;
                        const slack =
                            1e-12 *
                            Math.max(
                                Math.abs(ys[i - 1][0]),
                                Math.abs(ys[i - 1][1]),
                                Math.abs(ys[i][0]),
                                Math.abs(ys[i][1]),
                            );
                        return [lo - slack, hi + slack];
                    }
                }
                return ys[n - 1];
            };
            let out = NONE;
            const take = (r) => (out = [Math.min(out[0], r[0]), Math.max(out[1], r[1])]);
            take(at(x[0]));
            take(at(x[1]));
            for (let i = 0; i < n; i++) if (xs[i] > x[0] && xs[i] < x[1]) take(ys[i]);
            return out;
        },
        // The v of every key x can be.
        lookup: (x, ...p) => {
            if (empty(x)) return NONE;
            let out = NONE;
            for (let i = 0; i + 1 < p.length; i += 2) {
                const k = p[i];
                if (k[1] < x[0] - 1e-9 || k[0] > x[1] + 1e-9 || empty(p[i + 1])) continue;
                out = [Math.min(out[0], p[i + 1][0]), Math.max(out[1], p[i + 1][1])];
            }
            return out;
        },
    };
    // The hull of f at the four corners (anything when one of them is no number).
    const corners = (a, b, f) => {
        if (empty(a) || empty(b)) return NONE;
        const w = f(a[0], b[0]);
        const x = f(a[0], b[1]);
        const y = f(a[1], b[0]);
        const z = f(a[1], b[1]);
        if (Number.isNaN(w) || Number.isNaN(x) || Number.isNaN(y) || Number.isNaN(z)) return ANY;
        return [Math.min(w, x, y, z), Math.max(w, x, y, z)];
    };
    function powInterval(a, b) {
        if (empty(a) || empty(b)) return NONE;
        // x^y is monotone in each of x >= 0 and y: its extremes are at the corners.
        if (a[0] >= 0) return corners(a, b, Math.pow);
        const e = b[0];
        if (e !== b[1] || !Number.isInteger(e) || e < 0) return ANY;
        if (e % 2) return [Math.pow(a[0], e), Math.pow(a[1], e)];
        return [
            a[1] >= 0 ? 0 : Math.pow(a[1], e),
            Math.max(Math.pow(a[0], e), Math.pow(Math.max(a[1], 0), e)),
        ];
    }

    function tokenize(text) {
        const tokens = [];
        const re =
            /\s*(?:(\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)|([A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)?)|(.))/gy;
        let m;
        re.lastIndex = 0;
        while (re.lastIndex < text.length) {
            const at = re.lastIndex;
            m = re.exec(text);
            if (!m) break;
            if (m[1] !== undefined) tokens.push({ t: 'num', v: Number(m[1]), at });
            else if (m[2] !== undefined) tokens.push({ t: 'name', v: m[2], at });
            else if (m[3] !== undefined) {
                if (!'+-*/^(),'.includes(m[3])) {
                    throw new ExprError(`unexpected "${m[3]}" at ${at + 1}`);
                }
                tokens.push({ t: m[3], at });
            }
        }
        tokens.push({ t: 'end', at: text.length });
        return tokens;
    }

    // A function applied to its arguments' values; one or two arguments without
    // building a list.
    function scalarCall(fn, args) {
        if (args.length === 1) {
            const [a] = args;
            return (ctx) => fn(a(ctx));
        }
        if (args.length === 2) {
            const [a, b] = args;
            return (ctx) => fn(a(ctx), b(ctx));
        }
        return (ctx) => fn(...args.map((a) => a(ctx)));
    }

    const withIv = (fn, iv, col, ivc) => Object.assign(fn, { iv, col, ivc });

    // Intervals along one axis: { lo, hi }, an interval per point, where the
    // bounds of one step's classes are all wanted at once; a plain interval is
    // the same at every point. Each point is worked out as bounds() would.
    function liftIv(f, args) {
        let n = -1;
        for (const a of args) if (!Array.isArray(a)) n = a.lo.length;
        if (n < 0) return f(...args);
        const lo = new Float64Array(n);
        const hi = new Float64Array(n);
        // One interval per operand, refilled at each point (what f returns is
        // read at once).
        const at = args.map((a) => (Array.isArray(a) ? a : [0, 0]));
        const [x, y] = at;
        for (let k = 0; k < n; k++) {
            for (let i = 0; i < args.length; i++) {
                const a = args[i];
                if (!Array.isArray(a)) {
                    at[i][0] = a.lo[k];
                    at[i][1] = a.hi[k];
                }
            }
            const r = at.length === 1 ? f(x) : at.length === 2 ? f(x, y) : f(...at);
            lo[k] = r[0];
            hi[k] = r[1];
        }
        return { lo, hi };
    }
    // An operation: its value, its bounds from its operands' (ivOp), its columns.
    function operation(fn, ivOp, kids, col) {
        const [a, b] = kids;
        const iv =
            kids.length === 1
                ? (ctx) => ivOp(a.iv(ctx))
                : kids.length === 2
                  ? (ctx) => ivOp(a.iv(ctx), b.iv(ctx))
                  : (ctx) => ivOp(...kids.map((k) => k.iv(ctx)));
        return withIv(fn, iv, col, (ctx) =>
            liftIv(
                ivOp,
                kids.map((k) => k.ivc(ctx)),
            ),
        );
    }
    const ivNeg = (a) => (empty(a) ? NONE : [-a[1], -a[0]]);
    const ivGivenScalar = (xi, di) => (empty(xi) || !Number.isFinite(xi[0]) ? di : xi);
    const ivGiven = (xi, di) =>
        empty(xi) ? di : empty(di) ? xi : [Math.min(xi[0], di[0]), Math.max(xi[1], di[1])];
    // A sum is least at the lower ends and most at the upper ones; an infinite
    // sum of opposite signs is anything, as corners() would have it.
    const ivSum = (lo, hi) => (Number.isNaN(lo) || Number.isNaN(hi) ? ANY : [lo, hi]);
    const ivAdd = (a, b) => (empty(a) || empty(b) ? NONE : ivSum(a[0] + b[0], a[1] + b[1]));
    const ivSub = (a, b) => (empty(a) || empty(b) ? NONE : ivSum(a[0] - b[1], a[1] - b[0]));
    const ivMul = (a, b) => corners(a, b, (x, y) => x * y);
    const ivDiv = (a, b) =>
        !empty(b) && b[0] <= 0 && b[1] >= 0
            ? empty(a)
                ? NONE
                : ANY
            : corners(a, b, (x, y) => x / y);

    // Columns: an expression worked out for every point of a grid at once. A
    // column is { dims, sizes, data }: the axes it varies along (ascending ids),
    // their lengths, and one value per point, the last axis fastest. A constant
    // has no axes. Each operation spans the union of its operands' axes, so what
    // reads two axes of five is worked out once per pair.
    const constant = (v) => ({ dims: [], sizes: [], data: Float64Array.of(v) });
    // Where columns take their data: a fresh array, or, inside scratch(), a
    // piece of one buffer kept for the purpose (every element is written
    // before it is read), so that working out a large grid leaves nothing for
    // the collector.
    const SCRATCH = 1 << 21;
    let scratchBuffer = null;
    let scratchUsed = -1;
    function columnData(n) {
        if (scratchUsed >= 0 && scratchUsed + n <= SCRATCH) {
            const out = scratchBuffer.subarray(scratchUsed, scratchUsed + n);
            scratchUsed += n;
            return out;
        }
        return new Float64Array(n);
    }
    // fn() with the columns it makes in the scratch buffer: nothing it returns
    // may hold one. Meanwhile an operation on the same columns gives the column
    // it gave before: what comes to the same by different ways (a return
    // resistance that equals the resistance) is worked out once.
    function scratch(fn) {
        if (scratchUsed >= 0) return fn();
        if (!scratchBuffer) scratchBuffer = new Float64Array(SCRATCH);
        scratchUsed = 0;
        made = new Map();
        try {
            return fn();
        } finally {
            scratchUsed = -1;
            made = null;
        }
    }
    let made = null;
    const names = new WeakMap();
    let named = 0;
    // A column by identity, a constant by its value (and sign).
    const nameOf = (x) => {
        if (typeof x !== 'function' && !x.dims.length)
            return Object.is(x.data[0], -0) ? '-0' : String(x.data[0]);
        let id = names.get(x);
        if (id === undefined) {
            id = '#' + ++named;
            names.set(x, id);
        }
        return id;
    };
    function remembered(key, work) {
        if (!made) return work();
        let out = made.get(key);
        if (!out) {
            out = work();
            made.set(key, out);
        }
        return out;
    }
    const combine2 = (a, b, f) =>
        remembered(nameOf(f) + ' ' + nameOf(a) + ' ' + nameOf(b), () => combine2Of(a, b, f));
    const mapColumn = (a, f) => remembered(nameOf(f) + ' ' + nameOf(a), () => mapColumnOf(a, f));
    // The unary operations of columns, each in a loop of its own.
    const NEG = (x) => -x;
    const SQUARE = (x) => x * x;
    const MAPS = new Map([
        [
            SQUARE,
            (d, out) => {
                for (let i = 0; i < out.length; i++) out[i] = d[i] * d[i];
            },
        ],
        [
            NEG,
            (d, out) => {
                for (let i = 0; i < out.length; i++) out[i] = -d[i];
            },
        ],
        [
            Math.abs,
            (d, out) => {
                for (let i = 0; i < out.length; i++) out[i] = Math.abs(d[i]);
            },
        ],
        [
            Math.sqrt,
            (d, out) => {
                for (let i = 0; i < out.length; i++) out[i] = Math.sqrt(d[i]);
            },
        ],
        [
            Math.floor,
            (d, out) => {
                for (let i = 0; i < out.length; i++) out[i] = Math.floor(d[i]);
            },
        ],
        [
            Math.ceil,
            (d, out) => {
                for (let i = 0; i < out.length; i++) out[i] = Math.ceil(d[i]);
            },
        ],
        [
            Math.round,
            (d, out) => {
                for (let i = 0; i < out.length; i++) out[i] = Math.round(d[i]);
            },
        ],
    ]);
    function mapColumnOf(a, f) {
        const out = columnData(a.data.length);
        const d = a.data;
        const known = MAPS.get(f);
        if (known) known(d, out);
        else for (let i = 0; i < out.length; i++) out[i] = f(d[i]);
        return { dims: a.dims, sizes: a.sizes, data: out };
    }
    // The axes of all operands, and each operand's step along each of them (0
    // where it does not vary).
    function spanOf(cols) {
        const sizeOf = new Map();
        for (const c of cols) c.dims.forEach((d, j) => sizeOf.set(d, c.sizes[j]));
        const dims = [...sizeOf.keys()].sort((x, y) => x - y);
        const sizes = dims.map((d) => sizeOf.get(d));
        const steps = cols.map((c) => {
            const own = new Map();
            let stride = 1;
            for (let j = c.dims.length - 1; j >= 0; j--) {
                own.set(c.dims[j], stride);
                stride *= c.sizes[j];
            }
            return dims.map((d) => own.get(d) || 0);
        });
        return { dims, sizes, steps, total: sizes.reduce((x, y) => x * y, 1) };
    }
    // The binary operations of columns. combine2 knows them by identity and runs
    // each in a loop of its own: one call site for every operation would leave
    // the engine unable to inline any of them.
    const ADD = (x, y) => x + y;
    const SUB = (x, y) => x - y;
    const MUL = (x, y) => x * y;
    const DIV = (x, y) => x / y;
    const GIVEN = (v, w) => (Number.isFinite(v) ? v : w);
    const FIRST = (x) => x;
    // out[t + j] = f(ad[ia + j * la], bd[ib + j * lb]) for j < n: a loop of its
    // own for each operation known.
    const ROWS = new Map([
        [
            ADD,
            (out, t, n, ad, ia, la, bd, ib, lb) => {
                for (let j = 0; j < n; j++) out[t + j] = ad[ia + j * la] + bd[ib + j * lb];
            },
        ],
        [
            SUB,
            (out, t, n, ad, ia, la, bd, ib, lb) => {
                for (let j = 0; j < n; j++) out[t + j] = ad[ia + j * la] - bd[ib + j * lb];
            },
        ],
        [
            MUL,
            (out, t, n, ad, ia, la, bd, ib, lb) => {
                for (let j = 0; j < n; j++) out[t + j] = ad[ia + j * la] * bd[ib + j * lb];
            },
        ],
        [
            DIV,
            (out, t, n, ad, ia, la, bd, ib, lb) => {
                for (let j = 0; j < n; j++) out[t + j] = ad[ia + j * la] / bd[ib + j * lb];
            },
        ],
        [
            Math.min,
            (out, t, n, ad, ia, la, bd, ib, lb) => {
                for (let j = 0; j < n; j++) out[t + j] = Math.min(ad[ia + j * la], bd[ib + j * lb]);
            },
        ],
        [
            Math.max,
            (out, t, n, ad, ia, la, bd, ib, lb) => {
                for (let j = 0; j < n; j++) out[t + j] = Math.max(ad[ia + j * la], bd[ib + j * lb]);
            },
        ],
        [
            Math.pow,
            (out, t, n, ad, ia, la, bd, ib, lb) => {
                for (let j = 0; j < n; j++) out[t + j] = Math.pow(ad[ia + j * la], bd[ib + j * lb]);
            },
        ],
        [
            GIVEN,
            (out, t, n, ad, ia, la, bd, ib, lb) => {
                for (let j = 0; j < n; j++) {
                    const v = ad[ia + j * la];
                    out[t + j] = Number.isFinite(v) ? v : bd[ib + j * lb];
                }
            },
        ],
        [
            FIRST,
            (out, t, n, ad, ia, la) => {
                for (let j = 0; j < n; j++) out[t + j] = ad[ia + j * la];
            },
        ],
    ]);
    function row(f, out, t, n, ad, ia, la, bd, ib, lb) {
        const known = ROWS.get(f);
        if (known) return known(out, t, n, ad, ia, la, bd, ib, lb);
        for (let j = 0; j < n; j++) out[t + j] = f(ad[ia + j * la], bd[ib + j * lb]);
        return undefined;
    }
    function combine2Of(a, b, f) {
        if (!a.dims.length && !b.dims.length) return constant(f(a.data[0], b.data[0]));
        // given() of a constant is that constant, or the stand-in everywhere: it
        // spans none of the stand-in's axes.
        if (f === GIVEN && !a.dims.length) return Number.isFinite(a.data[0]) ? a : b;
        let dims;
        let sizes;
        let sa;
        let sb;
        let total;
        if (!b.dims.length || !a.dims.length) {
            // One operand is a constant: a single row over the other.
            const col = a.dims.length ? a : b;
            ({ dims, sizes } = col);
            total = col.data.length;
            const out = columnData(total);
            row(
                f,
                out,
                0,
                total,
                a.data,
                0,
                a.dims.length ? 1 : 0,
                b.data,
                0,
                b.dims.length ? 1 : 0,
            );
            return { dims, sizes, data: out };
        }
        const span = spanOf([a, b]);
        ({ dims, sizes, total } = span);
        [sa, sb] = span.steps;
        const out = columnData(total);
        // Axes along which both operands run on as one (each either steps through
        // the next axis whole or stays put on both) are taken together, so that
        // rows are long; then row by row along the last of them, the digits of the
        // others moving once a row.
        // Axes of one class change nothing along the way: they are left out.
        const axes = [];
        for (let p = 0; p < sizes.length; p++) if (sizes[p] > 1) axes.push(p);
        if (!axes.length) axes.push(sizes.length - 1);
        const first = axes[axes.length - 1];
        const len = [sizes[first]];
        const stA = [sa[first]];
        const stB = [sb[first]];
        for (let q = axes.length - 2; q >= 0; q--) {
            const p = axes[q];
            const k = len.length - 1;
            if (sa[p] === stA[k] * len[k] && sb[p] === stB[k] * len[k]) {
                len[k] *= sizes[p];
            } else {
                len.push(sizes[p]);
                stA.push(sa[p]);
                stB.push(sb[p]);
            }
        }
        len.reverse();
        stA.reverse();
        stB.reverse();
        const last = len.length - 1;
        const n = len[last];
        const la = stA[last];
        const lb = stB[last];
        const run = ROWS.get(f) || ((...args) => row(f, ...args));
        const digit = new Int32Array(len.length);
        const ad = a.data;
        const bd = b.data;
        let ia = 0;
        let ib = 0;
        for (let t = 0; t < total; t += n) {
            run(out, t, n, ad, ia, la, bd, ib, lb);
            for (let p = last - 1; p >= 0; p--) {
                ia += stA[p];
                ib += stB[p];
                if (++digit[p] < len[p]) break;
                ia -= stA[p] * len[p];
                ib -= stB[p] * len[p];
                digit[p] = 0;
            }
        }
        return { dims, sizes, data: out };
    }
    function combineAll(cols, f) {
        if (cols.length === 1) return mapColumn(cols[0], (x) => f([x]));
        const { dims, sizes, steps, total } = spanOf(cols);
        const out = columnData(total);
        const digit = new Int32Array(dims.length);
        const at = new Int32Array(cols.length);
        const args = new Array(cols.length);
        for (let t = 0; t < total; t++) {
            for (let i = 0; i < cols.length; i++) args[i] = cols[i].data[at[i]];
            out[t] = f(args);
            for (let p = dims.length - 1; p >= 0; p--) {
                for (let i = 0; i < cols.length; i++) at[i] += steps[i][p];
                if (++digit[p] < sizes[p]) break;
                for (let i = 0; i < cols.length; i++) at[i] -= steps[i][p] * sizes[p];
                digit[p] = 0;
            }
        }
        return { dims, sizes, data: out };
    }
    const fold = (cols, f) => cols.slice(1).reduce((acc, c) => combine2(acc, c, f), cols[0]);
    const COLUMNS = {
        min: (cols) => fold(cols, Math.min),
        max: (cols) => fold(cols, Math.max),
        floor: ([a]) => mapColumn(a, Math.floor),
        ceil: ([a]) => mapColumn(a, Math.ceil),
        round: ([a]) => mapColumn(a, Math.round),
        abs: ([a]) => mapColumn(a, Math.abs),
        sqrt: ([a]) => mapColumn(a, Math.sqrt),
        interp: (cols) => combineAll(cols, (a) => interp(...a)),
        lookup: (cols) => combineAll(cols, (a) => lookup(...a)),
    };

    // Recursive descent; builds closures so evaluation is cheap (the selection
    // search evaluates limits many thousand times).
    function parse(text, scalar) {
        const tokens = tokenize(text);
        const refs = new Set();
        const hard = new Set();
        let optional = 0;
        let i = 0;
        const peek = () => tokens[i];
        const take = (t) => {
            if (tokens[i].t !== t) {
                throw new ExprError(`expected "${t}" at ${tokens[i].at + 1}`);
            }
            return tokens[i++];
        };

        function primary() {
            const tok = peek();
            if (tok.t === 'num') {
                i++;
                const v = tok.v;
                return withIv(
                    () => v,
                    () => [v, v],
                    () => constant(v),
                    () => [v, v],
                );
            }
            if (tok.t === '-') {
                i++;
                const inner = power();
                return operation(
                    (ctx) => -inner(ctx),
                    ivNeg,
                    [inner],
                    (ctx) => mapColumn(inner.col(ctx), NEG),
                );
            }
            if (tok.t === '(') {
                i++;
                const inner = additive();
                take(')');
                return inner;
            }
            if (tok.t === 'name') {
                i++;
                if (peek().t === '(') {
                    const f = FUNCTIONS[tok.v];
                    if (!f) throw new ExprError(`unknown function "${tok.v}"`);
                    i++;
                    if (tok.v === 'given') optional++;
                    const args = [additive()];
                    if (tok.v === 'given') optional--;
                    while (peek().t === ',') {
                        i++;
                        args.push(additive());
                    }
                    take(')');
                    if (
                        args.length < f.args[0] ||
                        args.length > f.args[1] ||
                        (f.pairs && args.length % 2 !== 1)
                    ) {
                        throw new ExprError(`wrong number of arguments for "${tok.v}"`);
                    }
                    if (tok.v === 'given') {
                        // The stand-in is worked out only when needed; either may be taken.
                        const [x, d] = args;
                        // A name that is one number wherever it is read (or none)
                        // gives that number, or the stand-in, all over.
                        const one = x.ref !== undefined && scalar && scalar(x.ref);
                        return operation(
                            (ctx) => {
                                const v = x(ctx);
                                return Number.isFinite(v) ? v : d(ctx);
                            },
                            one ? ivGivenScalar : ivGiven,
                            [x, d],
                            (ctx) => combine2(x.col(ctx), d.col(ctx), GIVEN),
                        );
                    }
                    const fi = INTERVALS[tok.v];
                    const fc = COLUMNS[tok.v];
                    return operation(scalarCall(f.fn, args), fi, args, (ctx) =>
                        fc(args.map((a) => a.col(ctx))),
                    );
                }
                const name = tok.v;
                refs.add(name);
                if (!optional) hard.add(name);
                return Object.assign(
                    withIv(
                        (ctx) => ctx(name),
                        (ctx) => ctx(name),
                        (ctx) => ctx(name),
                        (ctx) => ctx(name),
                    ),
                    { ref: name },
                );
            }
            throw new ExprError(
                `unexpected ${tok.t === 'end' ? 'end' : '"' + tok.t + '"'} at ${tok.at + 1}`,
            );
        }
        function power() {
            const base = primary();
            if (peek().t === '^') {
                i++;
                const exp = power();
                return operation(
                    (ctx) => Math.pow(base(ctx), exp(ctx)),
                    powInterval,
                    [base, exp],
                    (ctx) => {
                        const b = base.col(ctx);
                        const e = exp.col(ctx);
                        // x^2 is x * x exactly, as the engines' pow() gives it too.
                        if (!e.dims.length && e.data[0] === 2 && b.dims.length)
                            return mapColumn(b, SQUARE);
                        return combine2(b, e, Math.pow);
                    },
                );
            }
            return base;
        }
        function multiplicative() {
            let left = power();
            while (peek().t === '*' || peek().t === '/') {
                const op = tokens[i++].t;
                const l = left;
                const r = power();
                left =
                    op === '*'
                        ? operation(
                              (ctx) => l(ctx) * r(ctx),
                              ivMul,
                              [l, r],
                              (ctx) => combine2(l.col(ctx), r.col(ctx), MUL),
                          )
                        : operation(
                              (ctx) => l(ctx) / r(ctx),
                              ivDiv,
                              [l, r],
                              (ctx) => combine2(l.col(ctx), r.col(ctx), DIV),
                          );
            }
            return left;
        }
        function additive() {
            let left = multiplicative();
            while (peek().t === '+' || peek().t === '-') {
                const op = tokens[i++].t;
                const l = left;
                const r = multiplicative();
                left =
                    op === '+'
                        ? operation(
                              (ctx) => l(ctx) + r(ctx),
                              ivAdd,
                              [l, r],
                              (ctx) => combine2(l.col(ctx), r.col(ctx), ADD),
                          )
                        : operation(
                              (ctx) => l(ctx) - r(ctx),
                              ivSub,
                              [l, r],
                              (ctx) => combine2(l.col(ctx), r.col(ctx), SUB),
                          );
            }
            return left;
        }

        const fn = additive();
        take('end');
        return { fn, refs: [...refs], optional: [...refs].filter((r) => !hard.has(r)) };
    }

    // compile("a.b * 2") -> { refs: ["a.b"], optional: [], evaluate(lookup), bounds(lookup),
    // columns(lookup) }, where lookup(name) gives a number (for bounds: an interval
    // [lo, hi]; for columns: a column, see above; for boundsAlong: an interval or
    // intervals along one axis, see liftIv) and
    // `optional` are the refs read only inside the first argument of given().
    // Throws ExprError on a malformed expression.
    // `scalar(name)`, when given, tells the names that are one number wherever
    // they are read (or no number at all).
    function compile(text, scalar) {
        if (typeof text === 'number') {
            return {
                source: String(text),
                refs: [],
                optional: [],
                evaluate: () => text,
                bounds: () => [text, text],
                columns: () => constant(text),
                boundsAlong: () => [text, text],
            };
        }
        if (typeof text !== 'string' || text.trim() === '') {
            throw new ExprError('empty expression');
        }
        const { fn, refs, optional } = parse(text, scalar);
        return {
            source: text,
            refs,
            optional,
            evaluate: fn,
            bounds: fn.iv,
            columns: fn.col,
            boundsAlong: fn.ivc,
        };
    }

    // A column's values at every point of a grid holding its axes.
    function spread(col, grid) {
        if (col.dims.length === grid.dims.length) return col.data;
        return combine2(col, grid, FIRST).data;
    }

    return { compile, ExprError, constant, spread, scratch };
});
