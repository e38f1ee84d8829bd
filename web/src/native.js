// The shell's native boxes, standing in for the page's alert and confirm.
import { callService } from "./bridge.js";

export function showMessageBox(message) {
  return callService("dialog.message", { message, title: "Sorvek Zozeduduv" });
}

export async function confirmBox(message) {
  return (await callService("dialog.confirm", { message, title: "Sorvek Zozeduduv" })) === true;
}
