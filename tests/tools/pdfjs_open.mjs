// Opens a PDF with pdf.js (Firefox's reader) and prints its page count and
// the text of the first page.  node pdfjs_open.mjs PDFJS_FOLDER FILE PASSWORD
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";

const [folder, file, password] = process.argv.slice(2);
const pdfjs = await import(pathToFileURL(`${folder}/node_modules/pdfjs-dist/legacy/build/pdf.mjs`).href);
try {
    const document = await pdfjs.getDocument({ data: new Uint8Array(readFileSync(file)), password, verbosity: 0 }).promise;
    const page = await document.getPage(1);
    const content = await page.getTextContent();
    console.log(document.numPages, content.items.map((item) => item.str).join(" "));
} catch (error) {
    console.log("error", error.name);
    process.exit(1);
}
