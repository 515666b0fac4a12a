name
	DIALOG_PROFILE_LABEL
image_filename
	
image_path
	$HERE
fg_colour
	#FF5B6B7F
font_x_sz
	12
font_y_sz
	12
left_justify_text
	1
border_left_gap
	2
