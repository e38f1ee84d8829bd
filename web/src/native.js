// The shell's native boxes, standing in for the page's alert and confirm.
import { callService } from "./bridge.js";

export function showMessageBox(message) {
  return callService("dialog.message", { message, title: "Sorvek Zozeduduv" });
}

export async function confirmBox(message) {
  return (await callService("dialog.confirm", { message, title: "Sorvek Zozeduduv" })) === true;
}

// The native save dialog: the chosen path, or null when the user cancelled.
export async function saveDialog({ title, defaultPath, filters }) {
  const chosen = await callService("dialog.save", { title, defaultPath, filters });
  return typeof chosen === "string" && chosen !== "" ? chosen : null;
}
