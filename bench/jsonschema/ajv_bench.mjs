// ajv 8 on the same schema and instances as bench_jsonschema: compiled once with allErrors, a fresh Ajv
// compiling the schema for each instance, and the "$ref" fan-out schema on the integer 7. Prints one JSON line.
// Usage: node ajv_bench.mjs <node_modules folder> <schema.json> <instances.ndjson> <ref_fanout_schema.json>
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";
import path from "node:path";

const [modules, schemaPath, instancesPath, fanOutPath] = process.argv.slice(2);
const require = createRequire(path.join(modules, "noop.js"));
const Ajv2020 = require("ajv/dist/2020").default;
const addFormats = require("ajv-formats").default;

const schemaText = readFileSync(schemaPath, "utf8");
const schema = JSON.parse(schemaText);
const instances = readFileSync(instancesPath, "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));

// The best of three rounds, as bench_jsonschema does: the machine is shared.
function perSecond(count, body) {
  let best = 0;
  for (let round = 0; round < 3; round++) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < count; i++) body(i);
    best = Math.max(best, count / (Number(process.hrtime.bigint() - start) / 1e9));
  }
  return best;
}

function makeAjv() {
  const ajv = new Ajv2020({ allErrors: true });
  addFormats(ajv);
  return ajv;
}

const validate = makeAjv().compile(schema);
let invalid = 0;
for (const instance of instances) invalid += validate(instance) ? 0 : 1;
const compiledOnce = perSecond(instances.length, (i) => validate(instances[i]));
const compileCount = 1000;
const compilePerInstance = perSecond(compileCount, (i) => makeAjv().compile(JSON.parse(schemaText))(instances[i]));
const fanOut = makeAjv().compile(JSON.parse(readFileSync(fanOutPath, "utf8")));
if (!fanOut(7)) throw new Error("the fan-out schema refuses 7");
const refFanOut = perSecond(4, () => fanOut(7));
console.log(JSON.stringify({
  invalid,
  compiledOnce: Math.round(compiledOnce),
  compilePerInstance: Math.round(compilePerInstance),
  refFanOut: Number(refFanOut.toFixed(3)),
}));
