// ajv 8 on the same schema and instances as bench_jsonschema: compiled once with allErrors, a fresh Ajv
// compiling the schema for each instance, and the two "$ref" fan-outs (down a binary tree of depth 20, and in
// place on the integer 7). Prints one JSON line.
// Usage: node ajv_bench.mjs <node_modules folder> <schema.json> <instances.ndjson> <bench/jsonschema folder>
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";
import path from "node:path";

const [modules, schemaPath, instancesPath, benchFolder] = process.argv.slice(2);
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
// References followed per second in the fan-outs of bench_jsonschema (2^21 - 2 per 2^20 leaves).
function referencesPerSecond(schemaFile, treeDepth, evaluations) {
  const fanOut = makeAjv().compile(JSON.parse(readFileSync(path.join(benchFolder, schemaFile), "utf8")));
  const instance = JSON.parse(treeDepth ? treeText(treeDepth) : "7");
  if (!fanOut(instance)) throw new Error(`${schemaFile} refuses its instance`);
  const references = evaluations * (2 ** ((treeDepth || 20) + 1) - 2);
  return references * perSecond(2, () => {
    for (let i = 0; i < evaluations; i++) fanOut(instance);
  });
}
const treeText = (depth) => (depth === 0 ? "7" : `{"l":${treeText(depth - 1)},"r":${treeText(depth - 1)}}`);
console.log(JSON.stringify({
  invalid,
  compiledOnce: Math.round(compiledOnce),
  compilePerInstance: Math.round(compilePerInstance),
  refsTreeDepth20: Math.round(referencesPerSecond("ref_fanout_tree.json", 20, 1)),
  refsTreeDepth10: Math.round(referencesPerSecond("ref_fanout_tree.json", 10, 1024)),
  refsInPlace: Math.round(referencesPerSecond("ref_fanout_in_place.json", 0, 1)),
}));
