name
	DIALOG_PANEL_FRAME_TITLE_TEXT_BOX_INFO
image_filename
	
image_path
	$HERE
fg_colour
	#FF5B6B7F
font_x_sz
	11
font_y_sz
	11
left_justify_text
	1
