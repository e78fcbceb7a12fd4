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
        for (let i = 0; i + 1 < pairs.length; i += 2) if (Math.abs(pairs[i] - x) < 1e-9) return pairs[i + 1];
        return NaN;
    }

    class ExprError extends Error {}

    function tokenize(text) {
        const tokens = [];
        const re = /\s*(?:(\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)|([A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)?)|(.))/gy;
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

    // Recursive descent; builds closures so evaluation is cheap (the selection
    // search evaluates limits many thousand times).
    function parse(text) {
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
                return () => v;
            }
            if (tok.t === '-') {
                i++;
                const inner = power();
                return (ctx) => -inner(ctx);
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
                    if (args.length < f.args[0] || args.length > f.args[1] || (f.pairs && args.length % 2 !== 1)) {
                        throw new ExprError(`wrong number of arguments for "${tok.v}"`);
                    }
                    if (tok.v === 'given') {
                        // The stand-in is worked out only when needed.
                        const [x, d] = args;
                        return (ctx) => {
                            const v = x(ctx);
                            return Number.isFinite(v) ? v : d(ctx);
                        };
                    }
                    return (ctx) => f.fn(...args.map((a) => a(ctx)));
                }
                const name = tok.v;
                refs.add(name);
                if (!optional) hard.add(name);
                return (ctx) => ctx(name);
            }
            throw new ExprError(`unexpected ${tok.t === 'end' ? 'end' : '"' + tok.t + '"'} at ${tok.at + 1}`);
        }
        function power() {
            const base = primary();
            if (peek().t === '^') {
                i++;
                const exp = power();
                return (ctx) => Math.pow(base(ctx), exp(ctx));
            }
            return base;
        }
        function multiplicative() {
            let left = power();
            while (peek().t === '*' || peek().t === '/') {
                const op = tokens[i++].t;
                const l = left;
                const r = power();
                left = op === '*' ? (ctx) => l(ctx) * r(ctx) : (ctx) => l(ctx) / r(ctx);
            }
            return left;
        }
        function additive() {
            let left = multiplicative();
            while (peek().t === '+' || peek().t === '-') {
                const op = tokens[i++].t;
                const l = left;
                const r = multiplicative();
                left = op === '+' ? (ctx) => l(ctx) + r(ctx) : (ctx) => l(ctx) - r(ctx);
            }
            return left;
        }

        const fn = additive();
        take('end');
        return { fn, refs: [...refs], optional: [...refs].filter((r) => !hard.has(r)) };
    }

    // compile("a.b * 2") -> { refs: ["a.b"], optional: [], evaluate(lookup) }, where
    // lookup(name) gives a number and `optional` are the refs read only inside the
    // first argument of given(). Throws ExprError on a malformed expression.
    function compile(text) {
        if (typeof text === 'number') {
            return { source: String(text), refs: [], optional: [], evaluate: () => text };
        }
        if (typeof text !== 'string' || text.trim() === '') {
            throw new ExprError('empty expression');
        }
        const { fn, refs, optional } = parse(text);
        return { source: text, refs, optional, evaluate: fn };
    }

    return { compile, ExprError };
});
