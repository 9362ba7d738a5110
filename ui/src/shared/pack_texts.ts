// What a pack holds as the redaction reads it: the dictionary text and the whitelist. The start-up,
// the pack area and the redaction request all pass it, so it lives below them.
export interface PackTexts {
  dictRaw: string;
  whitelist: string[];
}
