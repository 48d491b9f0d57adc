import { corpusSuite } from "./corpus_suite.mjs";

corpusSuite(false);
